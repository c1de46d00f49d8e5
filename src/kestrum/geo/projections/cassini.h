#pragma once
// Instance record and operations of the Cassini-Soldner projection ("cassini").

#include <cstdint>

extern "C" {

struct CassiniBlock {
    double false_east;
    double false_north;
    double centre_merid;
    double centre_lat;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    int32_t ellipsoid; // |e| > 1e-7
    double e2, e4, e6;
    double meridian[5];
    double m0;
    double a_rect; // a (1 - e^2/4 - 3e^4/64 - 5e^6/256)
    double footpoint[4];
    double tolerance; // of the refinement of the backward operation, in projection units
};

int gdt_cassini_init(void *block, const char *usgs_text);
int gdt_cassini_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_cassini_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
