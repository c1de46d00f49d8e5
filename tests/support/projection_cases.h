#pragma once
// Every base projection of the geodetic library beside the same projection in PROJ, as one table
// of cases: the base projection and its parameters, the ellipsoid, PROJ's definition, the area of
// use and the tolerance. With it: the points over a case's area (dense along the lines where
// projections take special paths), and a base projection set up from a case the way the library
// sets one up from its tables. The agreement test and the projection benchmark share them.

#include "kestrum/geo/struct_desc.h"

#include <array>
#include <string>
#include <vector>

namespace projection_cases {

struct Param {
    const char *name;
    double value;    // angles in radians
    char type = 'd'; // 'l' a 32-bit integer, 'c' one character
};

struct Ellipsoid {
    double a;
    double rf;     // inverse flattening, or 0
    double es = 0; // the squared eccentricity where rf is 0; both 0 for a sphere of radius a
    double e() const;
    std::string proj() const; // "+a=... +rf=..." or "+R=..."
};

struct Case {
    const char *what;
    const char *type; // the base projection
    std::vector<Param> params;
    Ellipsoid ell;
    std::string proj;                          // PROJ's definition without the ellipsoid
    double lon_min, lon_max, lat_min, lat_max; // area of use, degrees
    // Largest difference allowed on the grid and on the ground, metres: 1 mm, or the bound of
    // a series that the projection's formulae truncate.
    double tolerance;
    double lon0;                    // central meridian in degrees
    double lat0;                    // latitude of the origin in degrees
    const char *usgs_key = nullptr; // the text key of a GCTP system
    const char *bound = nullptr;    // why the tolerance is above 1 mm
    // Where PROJ itself is off by more than a millimetre: points within these areas are not
    // compared with PROJ (our own round trip still is checked; reference_values_test judges ours
    // there against the formulae evaluated to 40 digits).
    struct Area {
        double dlon;             // up to this far from the central meridian, degrees
        double lat_from, lat_to; // between these latitudes
    };
    std::vector<Area> proj_off = {};
};

// Whether PROJ's result at a point (degrees) of the case is compared.
bool proj_judges(const Case &c, double lon, double lat);

// The table.
const std::vector<Case> &cases();

// `count` points (longitude, latitude in degrees) over the case's area: a low-discrepancy
// cover of the area and, inside it, points at small distances either side of the poles, the
// equator, the central meridian, the edge meridians 180 degrees from it and the origin.
std::vector<std::array<double, 2>> area_points(const Case &c, int count);

// A base projection of the library's registry with its instance record set up from a case.
class BaseOps {
  public:
    explicit BaseOps(const Case &c);
    // Empty when set up; else what failed.
    const std::string &error() const { return error_; }
    int forward(double lon, double lat, double *x, double *y) {
        return forward_(block(), lon, lat, x, y);
    }
    int backward(double x, double y, double *lon, double *lat) {
        return backward_(block(), x, y, lon, lat);
    }
    void *block() { return block_.data(); }
    gdt_forward_func forward_op() const { return forward_; }
    gdt_backward_func backward_op() const { return backward_; }

  private:
    std::vector<double> block_;
    gdt_forward_func forward_ = nullptr;
    gdt_backward_func backward_ = nullptr;
    std::string error_;
};

} // namespace projection_cases
