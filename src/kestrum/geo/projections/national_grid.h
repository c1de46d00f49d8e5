#pragma once
// Instance record and operations of the national grids given by series: the New Zealand Map
// Grid "nzmapgrd" and the Swiss national grid "swiss".

extern "C" {

struct NationalGridBlock {
    double false_east;
    double false_north;
    double centre_merid; // lambda0
    double centre_lat;   // phi0
    double radius;
    double eccentricity; // registered; the grid's series fix the shape
    double long_cut;
    // Derived by the initialise operation.
    double tolerance; // of the inverse's refinement: a / 6378388000
};
using NzmapgrdBlock = NationalGridBlock;
using SwissBlock = NationalGridBlock;

int gdt_nzmapgrd_init(void *block, const char *usgs_text);
int gdt_nzmapgrd_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_nzmapgrd_backward(void *block, double x, double y, double *lon, double *lat);
int gdt_swiss_init(void *block, const char *usgs_text);
int gdt_swiss_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_swiss_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
