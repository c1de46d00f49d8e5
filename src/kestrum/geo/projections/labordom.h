#pragma once
// Instance record and operations of the Laborde oblique Mercator ("labordom").

extern "C" {

struct LabordeBlock {
    double false_east;
    double false_north;
    double scale_factor;
    double origin_lat;
    double origin_long;
    double true_bearing; // azimuth of the central line
    double tissot_ind;   // weight of the bearing in the cubic correction
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double n0;     // radius of the prime vertical at the origin
    double rho_m0; // meridian radius at the origin
    double r;      // radius of the sphere, scale factor included
    double a3;     // the cubic correction (A' - i B') Z^3
    double b3;
    double lat_s; // latitude of the origin on the sphere
    double kappa;
    double tan_s; // tan(pi/4 + lat_s/2)
    double k0;
    double ln_k0;        // log(K0)
    double conformal[4]; // geodetic latitude from conformal latitude, nested form
};

int gdt_labordom_init(void *block, const char *usgs_text);
int gdt_labordom_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_labordom_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
