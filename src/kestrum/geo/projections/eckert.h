#pragma once
// Instance records and operations of the pseudocylindrical equal-area projections of Eckert on
// the sphere ("eckertiv", "eckertvi").

extern "C" {

struct EckertBlock {
    double false_east;
    double false_north;
    double centre_merid;
    double radius;
    double long_cut;
    // Derived by the initialise operation.
    double c1; // x scale
    double c2; // y scale
    double inv_c1, inv_c2;
    double k; // the right-hand side's factor of sin(lat) in the equation for theta
};

int gdt_eckertiv_init(void *block, const char *usgs_text);
int gdt_eckertiv_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_eckertiv_backward(void *block, double x, double y, double *lon, double *lat);
int gdt_eckertvi_init(void *block, const char *usgs_text);
int gdt_eckertvi_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_eckertvi_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
