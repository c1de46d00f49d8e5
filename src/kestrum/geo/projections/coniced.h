#pragma once
// Instance record and operations of the equidistant conic ("coniced").

extern "C" {

struct ConicEdBlock {
    double false_east;
    double false_north;
    double centre_merid;
    double centre_lat;
    double first_paral;
    double second_paral;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double meridian[5]; // meridian distance series; [4] is the rectifying divisor
    double footpoint[4];
    double m0;
    double m1;
    double n;
    double g;
    double rho0;
};

int gdt_coniced_init(void *block, const char *usgs_text);
int gdt_coniced_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_coniced_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
