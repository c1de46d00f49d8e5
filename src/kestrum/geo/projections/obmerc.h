#pragma once
// Instance record and operations of the Hotine oblique Mercator with its central line given by
// the azimuth at a centre point, rotated into the grid by that azimuth ("obmerc_b") or by the
// azimuth at the natural origin ("obmerc_c").

extern "C" {

struct ObmercBlock {
    double false_east;
    double false_north;
    double scale_factor;
    double azimuth_angl; // azimuth of the central line at the centre
    double origin_lat;   // the centre
    double origin_long;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double b;
    double a;
    double e;
    double lon0; // longitude of the natural origin
    double gamma0, sin_gamma0, cos_gamma0;
    double sin_theta, cos_theta; // rotation into the grid
    double conformal[4];         // geodetic latitude from conformal latitude, nested form
};

int gdt_obmerc_b_init(void *block, const char *usgs_text);
int gdt_obmerc_c_init(void *block, const char *usgs_text);
int gdt_obmerc_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_obmerc_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
