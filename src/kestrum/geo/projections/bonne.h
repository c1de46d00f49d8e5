#pragma once
// Instance record and operations of Bonne's pseudoconic equal-area projection ("bonne").

#include <cstdint>

extern "C" {

struct BonneBlock {
    double false_east;
    double false_north;
    double centre_merid;
    double centre_lat; // the standard parallel
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    int32_t ellipsoid; // |e| >= 1e-7
    double cot_lat1;
    double e2;
    double meridian[5];
    double footpoint[4];
    double m1;
    double p; // a m1 / sin(lat1), the radius of the standard parallel's cone
};

int gdt_bonne_init(void *block, const char *usgs_text);
int gdt_bonne_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_bonne_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
