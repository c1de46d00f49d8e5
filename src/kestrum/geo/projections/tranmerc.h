#pragma once
// Instance record of the transverse Mercator family ("tranmerc", "stm", "utm"), shared with the
// grids that run the same computations on a record of their own.

#include <cstdint>

extern "C" {

// How the record is computed (TranmercBlock::method).
enum { GDT_TM_SPHERE = 1, GDT_TM_ELLIPSOID = 10 };

struct TranmercBlock {
    // Registered parameters, in registration order.
    int32_t zone;      // "utm": from the table; "tranmerc", "stm": -999
    char hemisphere;   // "utm": 'S' for the southern false northing; others: blank
    int32_t grid_ws;   // nonzero: coordinates grow westward and southward
    double false_east; // FE
    double false_north;
    double scale_factor; // k0
    double centre_merid; // lambda0, radians
    double centre_lat;   // phi0, radians
    double radius;       // "spheroid.radius", a
    double eccentricity; // "spheroid.eccentricity", e
    double long_cut;     // lambda0 - pi
    // Derived by the initialise operation.
    int32_t method; // GDT_TM_ELLIPSOID or GDT_TM_SPHERE
    double e2;
    double ep2;
    double meridian[5]; // meridian distance series; [4] is the rectifying divisor
    double m0;          // M(phi0)
    double footpoint[4];
};

int gdt_tranmerc_init(void *block, const char *usgs_text);
int gdt_stm_init(void *block, const char *usgs_text);
int gdt_utm_init(void *block, const char *usgs_text);
int gdt_tranmerc_init_common(TranmercBlock *b);
int gdt_tranmerc_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_tranmerc_backward(void *block, double x, double y, double *lon, double *lat);

// The backward operation in two steps: what depends on the northing alone, then a point of that
// northing, so that points of one line share the first. gdt_tranmerc_backward is the two in turn.
struct TranmercRow {
    int32_t pole;      // the footpoint latitude is at a pole
    double yp;         // the northing from the false origin, unscaled
    double phi1;       // the footpoint latitude (sphere: the latitude of the northing)
    double s, c;       // its sine and cosine
    double c1, t1, n1; // Snyder's C1, T1 and N1 (ellipsoid)
    double lat_factor; // N1 tan(phi1) / R1 (ellipsoid)
};
void gdt_tranmerc_backward_row(const void *block, double y, TranmercRow *row);
int gdt_tranmerc_backward_in_row(const void *block, const TranmercRow *row, double x, double *lon,
                                 double *lat);

// Estimates of the two operations for two points at once, at a fraction of their cost, for a
// caller that only needs to know where points lie to within a bound (whether a straight line
// between exact points strays beyond a tolerance). Each gives its estimates only where the
// operation would succeed and its series are well inside their range: the ellipsoid, latitudes
// within 1.5 radians of the equator and longitudes within a radian of the central meridian;
// nonzero (no estimate) otherwise.
// The backward operation on a row: latitudes and longitudes within 1e-14 radians of the exact
// ones.
int gdt_tranmerc_backward_estimate(const void *block, const TranmercRow *row, const double x[2],
                                   double lon[2], double lat[2]);
// The forward operation: coordinates within *bound of the exact ones, for latitudes and
// longitudes that are themselves within 1e-14 radians of the points', from `near`, a latitude
// with its sine and cosine, within 0.1 radians of both (no estimate otherwise).
int gdt_tranmerc_forward_estimate(const void *block, const double lon[2], const double lat[2],
                                  const double near[3], double x[2], double y[2], double *bound);

} // extern "C"
