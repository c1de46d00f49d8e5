#pragma once
// Instance record and operations of the modified-stereographic conformal projections
// "modstero".

#include "kestrum/geo/projection_math.h"

#include <cstdint>

extern "C" {

enum { MODSTERO_MAX_CONST = 10 };

struct ModsteroBlock {
    double false_east;
    double false_north;
    double centre_merid;                // lambda0
    double centre_lat;                  // phi1
    int32_t num_const;                  // coefficient pairs used, 0 to MODSTERO_MAX_CONST
    double coeff_a[MODSTERO_MAX_CONST]; // real parts
    double coeff_b[MODSTERO_MAX_CONST]; // imaginary parts
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double sin_phi1, cos_phi1;
    int32_t ellipsoid; // 1 when |e| >= 1e-7: the stereographic of the conformal sphere
    double e2;
    double sin_chi1, cos_chi1;
    gdt_complex coeffs[MODSTERO_MAX_CONST];
    double conformal[4]; // geodetic latitude from conformal latitude, nested form
};

int gdt_modstero_init(void *block, const char *usgs_text);
int gdt_modstero_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_modstero_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
