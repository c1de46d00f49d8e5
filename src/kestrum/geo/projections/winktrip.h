#pragma once
// Instance record and operations of the Winkel tripel projection "winktrip".

extern "C" {

struct WinktripBlock {
    double false_east;
    double false_north;
    double scale_factor; // k0
    double centre_merid; // lambda0
    double centre_lat;   // phi0: subtracted from the latitude, and the standard parallel
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double cos_phi0;
    double e2;
};

int gdt_winktrip_init(void *block, const char *usgs_text);
int gdt_winktrip_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_winktrip_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
