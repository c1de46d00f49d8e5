#pragma once
// Instance record and operations of the Albers equal-area conic ("albersea").

extern "C" {

struct AlbersBlock {
    double false_east;
    double false_north;
    double first_paral;
    double second_paral;
    double origin_lat;
    double origin_long;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    int ellipsoid; // e >= 1e-12
    double e2;
    double n;
    double c;
    double rho0;
    double authalic[4]; // geodetic latitude from authalic latitude, nested form
    double qp;          // q at the pole; 0 on the sphere
};

int gdt_albersea_init(void *block, const char *usgs_text);
int gdt_albersea_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_albersea_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
