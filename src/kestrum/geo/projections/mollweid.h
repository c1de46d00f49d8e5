#pragma once
// Instance record and operations of the spherical Mollweide projection "mollweid".

extern "C" {

struct MollweidBlock {
    double false_east;
    double false_north;
    double centre_merid;
    double radius;
    double long_cut;
    // Derived by the initialise operation.
    double sqrt2_a;   // sqrt(2) a
    double sqrt8pi_a; // sqrt(8)/pi a
};

int gdt_mollweid_init(void *block, const char *usgs_text);
int gdt_mollweid_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_mollweid_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
