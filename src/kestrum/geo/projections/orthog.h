#pragma once
// Instance record and operations of the spherical orthographic projection "orthog".

extern "C" {

struct OrthogBlock {
    double false_east;
    double false_north;
    double origin_lat;  // phi1
    double origin_long; // lambda0
    double radius;
    double eccentricity; // registered; the projection is spherical
    double long_cut;
    // Derived by the initialise operation.
    double sin_phi1;
    double cos_phi1;
};

int gdt_orthog_init(void *block, const char *usgs_text);
int gdt_orthog_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_orthog_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
