#pragma once
// Instance record and operations of the spherical Van der Grinten I projection "grinten".

extern "C" {

struct GrintenBlock {
    double false_east;  // added to both coordinates
    double false_north; // registered, but the projection uses false_east for the northing too
    double centre_merid;
    double radius;
    double long_cut;
    // Derived by the initialise operation.
    double tolerance; // of the numerical refinement of the inverse: a / 6378388000
};

int gdt_grinten_init(void *block, const char *usgs_text);
int gdt_grinten_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_grinten_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
