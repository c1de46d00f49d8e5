#pragma once
// Instance record and operations of the ellipsoidal sinusoidal projection "sinusoid".

#include "kestrum/geo/projection_math.h"

extern "C" {

struct SinusoidBlock {
    double false_east;  // added to both coordinates
    double false_north; // registered, but the projection uses false_east for the northing too
    double centre_merid;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double e2;
    double meridian[GDT_SERIES_5]; // meridian distance; [4] is the rectifying divisor
    double footpoint[GDT_SERIES_4];
};

int gdt_sinusoid_init(void *block, const char *usgs_text);
int gdt_sinusoid_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_sinusoid_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
