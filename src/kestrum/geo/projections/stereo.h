#pragma once
// Instance record and operations of the ellipsoidal stereographic projection "stereo".

#include <cstdint>

extern "C" {

struct StereoBlock {
    double false_east;
    double false_north;
    double scale_factor; // k0
    double centre_merid; // lambda0
    double origin_lat;   // phi1: the centre of the oblique aspect, or a pole
    double true_lat;     // phic: latitude of true scale of the polar aspect
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    int32_t polar;         // 1 polar aspect, 0 oblique or equatorial
    double sign;           // -1 for the south polar aspect
    double two_ak0;        // 2 a k0
    double polar_factor;   // 2 a k0 / sqrt((1+e)^(1+e) (1-e)^(1-e))
    double oblique_factor; // 2 a k0 m1
    double chi1;           // conformal latitude of phi1
    double sin_chi1;
    double cos_chi1;
    double true_scale; // a mc / tc, 0 when the true-scale latitude is a pole
    double series[4];  // geodetic latitude from conformal latitude
};

int gdt_stereo_init(void *block, const char *usgs_text);
int gdt_stereo_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_stereo_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
