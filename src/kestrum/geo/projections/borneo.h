#pragma once
// Instance record and operations of the rectified skew orthomorphic grid of Borneo ("borneo").

extern "C" {

struct BorneoBlock {
    double scale_factor;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double lon0; // the fixed centre
    double b;
    double a1;
    double ln_e;
    double b_over_a;
    double conformal[4]; // geodetic latitude from conformal latitude, nested form
};

int gdt_borneo_init(void *block, const char *usgs_text);
int gdt_borneo_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_borneo_backward(void *block, double x, double y, double *lon, double *lat);
// The isometric latitude of lat on the record's ellipsoid: 0, or -2 outside its domain.
int gdt_borneo_isometric(const BorneoBlock *b, double lat, double *q);

} // extern "C"
