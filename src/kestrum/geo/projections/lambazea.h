#pragma once
// Instance record and operations of the Lambert azimuthal equal-area projection ("lambazea").

#include <cstdint>

extern "C" {

// Aspects of the record (LambazeaBlock::aspect).
enum {
    GDT_LAMBAZEA_NORTH_SPHERE = 1,
    GDT_LAMBAZEA_SOUTH_SPHERE = 2,
    GDT_LAMBAZEA_OBLIQUE_SPHERE = 3,
    GDT_LAMBAZEA_EQUATORIAL_SPHERE = 4,
    GDT_LAMBAZEA_POLAR_ELLIPSOID = 10,
    GDT_LAMBAZEA_OBLIQUE_ELLIPSOID = 11,
    GDT_LAMBAZEA_EQUATORIAL_ELLIPSOID = 12,
};

struct LambazeaBlock {
    double false_east;
    double false_north;
    double scale_factor; // registered; the projection does not use it
    double centre_merid;
    double centre_lat;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    int32_t aspect;
    double e2;
    double sin_lat1, sin2_lat1, cos_lat1;
    double sign; // +1 for a northern or equatorial origin, -1 for a southern one
    double qp;   // q at the pole
    double sin_beta1, cos_beta1;
    double rq; // radius of the authalic sphere
    double d;
    double authalic[4];
    double latitude[6]; // latitude from authalic latitude: sine series coefficients
};

int gdt_lambazea_init(void *block, const char *usgs_text);
int gdt_lambazea_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_lambazea_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
