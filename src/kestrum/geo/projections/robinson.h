#pragma once
// Instance record and operations of Robinson's table projection "robinson".

extern "C" {

struct RobinsonBlock {
    double false_east;
    double false_north;
    double centre_merid;
    double radius;
    double eccentricity; // registered; the projection is spherical
    double long_cut;
};

int gdt_robinson_init(void *block, const char *usgs_text);
int gdt_robinson_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_robinson_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
