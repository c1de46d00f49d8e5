#pragma once
// Instance record and operations of the ellipsoidal (American) polyconic projection "regpol".

#include "kestrum/geo/projection_math.h"

extern "C" {

struct RegpolBlock {
    double false_east;
    double false_north;
    double scale_factor; // k0
    double centre_merid; // lambda0
    double centre_lat;   // phi0
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double e2;
    double meridian[GDT_SERIES_5]; // meridian distance M(phi)
    double mprime[GDT_SERIES_5];   // M'(phi)/a as a polynomial in cos 2phi
    double m0;                     // M(phi0)
};

int gdt_regpol_init(void *block, const char *usgs_text);
int gdt_regpol_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_regpol_backward(void *block, double x, double y, double *lon, double *lat);
// The two inverse cases, on coordinates freed of the false origin and divided by k0.
int gdt_regpol_back_ellipse(RegpolBlock *b, double x, double y, double *lon, double *lat);
int gdt_regpol_back_sphere(RegpolBlock *b, double x, double y, double *lon, double *lat);

// The derivative of the meridian distance divided by a, M'(phi)/a (Snyder 18-17).
void gdt_snyder_init_18_17(double e, double *coeffs);
double gdt_snyder_eqn_18_17(double phi, const double *coeffs);

} // extern "C"
