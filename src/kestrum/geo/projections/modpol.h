#pragma once
// Instance record and operations of the modified polyconic of the International Map of the
// World, "modpol".

#include "kestrum/geo/projection_math.h"

extern "C" {

struct ModpolBlock {
    double centre_merid; // lambda0
    double centre_lat;   // replaced by phi2 when the record is set up
    double first_paral;  // phi1, the sheet's southern parallel and the origin's latitude
    double second_paral; // phi2, its northern parallel
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double true_scale_dlam; // longitude offset of the two meridians true to scale
    double e2;
    double rho1, sin_phi1; // radius of parallel phi1 (when phi1 is not the equator)
    double rho2, sin_phi2;
    double meridian[GDT_SERIES_5];
    double m1, m2;                  // M(phi1), M(phi2)
    double xa, ya, xb, yb;          // the true-scale meridian at phi: (xa + xb M, ya + yb M)
    double y2;                      // northing of phi2 on the central meridian
    double y1_scratch;              // written by every forward call, read back by the backward
    double footpoint[GDT_SERIES_4]; // latitude from rectifying latitude (the backward's start)
};

int gdt_modpol_init(void *block, const char *usgs_text);
int gdt_modpol_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_modpol_backward(void *block, double x, double y, double *lon, double *lat);
// Sets the longitude offset of the true-scale meridians for the northern parallel phi2: 0, or
// -2 beyond the last band (|phi2| of 83.5 degrees or more).
int gdt_modpol_band(double phi2, ModpolBlock *b);

} // extern "C"
