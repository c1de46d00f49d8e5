#pragma once
// Instance record and operations of the closed-form Lambert conformal conic with one standard
// parallel and a scale factor ("lamcon1") or two standard parallels ("lamcon2").

extern "C" {

struct LamconBlock {
    double false_east;
    double false_north;
    double scale_factor; // "lamcon1" only; "lamcon2" sets it to 1
    double centre_merid;
    double first_paral; // "lamcon2" only; "lamcon1" copies centre_lat into both
    double second_paral;
    double centre_lat;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double e2;
    double n;
    double f;
    double rho0;
    double conformal[4]; // geodetic latitude from conformal latitude, nested form
    double radius_f;     // radius * f
    double inverse_n;    // 1 / n
};

int gdt_lamcon1_init(void *block, const char *usgs_text);
int gdt_lamcon2_init(void *block, const char *usgs_text);
int gdt_lamcon_init_common(LamconBlock *b);
int gdt_lamcon_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_lamcon_backward(void *block, double x, double y, double *lon, double *lat);
// m = cos(lat) / sqrt(1 - e^2 sin^2(lat)) and Snyder's t of the conformal projections.
double lamcon_m(double lat, double e2);
double lamcon_t(double lat, double e);

} // extern "C"
