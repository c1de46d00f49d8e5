#pragma once
// Instance record and operations of the azimuthal equidistant projection ("azimuted").

#include <cstdint>

extern "C" {

// Aspects of the record (AzimutedBlock::aspect).
enum {
    GDT_AZIMUTED_POLAR_SPHERE = 1,
    GDT_AZIMUTED_OBLIQUE_SPHERE = 2,
    GDT_AZIMUTED_POLAR_ELLIPSOID = 3,
    GDT_AZIMUTED_OBLIQUE_ELLIPSOID = 4,
};

struct AzimutedBlock {
    double false_east;
    double false_north;
    double origin_lat;
    double origin_long;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    int32_t aspect;
    double e2;
    double root_one_e2; // sqrt(1 - e^2)
    double sin_lat1, cos_lat1;
    double sin_half_lat1, cos_half_lat1;
    double sign; // +1 for a northern or equatorial origin, -1 for a southern one
    double g;
    double h0;
    double meridian[5];
    double footpoint[4];
    double m1;
    double n1;
};

int gdt_azimuted_init(void *block, const char *usgs_text);
int gdt_azimuted_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_azimuted_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
