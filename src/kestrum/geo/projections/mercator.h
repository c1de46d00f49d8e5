#pragma once
// Instance records and operations of the normal-aspect cylindrical projections "mercator",
// "millercy" and "placaree".

extern "C" {

struct MercatorBlock {
    double false_east;
    double false_north;
    double scale_factor;
    double centre_merid;
    double radius;
    double eccentricity;
    double long_cut;
    double conformal[4]; // geodetic latitude from conformal latitude, nested form
};

struct MillerBlock {
    double false_east; // registered, but Miller's formulae add no false origin
    double false_north;
    double centre_merid;
    double radius;
    double eccentricity; // registered; the projection is spherical
    double long_cut;
};

struct PlateCarreeBlock {
    double false_east;
    double false_north;
    double centre_merid;
    double centre_lat; // standard parallel
    double radius;
    double eccentricity; // registered; the projection is spherical
    double long_cut;
    double a_cos_lat1;
};

int gdt_mercator_init(void *block, const char *usgs_text);
int gdt_mercator_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_mercator_backward(void *block, double x, double y, double *lon, double *lat);
int gdt_millercy_init(void *block, const char *usgs_text);
int gdt_millercy_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_millercy_backward(void *block, double x, double y, double *lon, double *lat);
int gdt_placaree_init(void *block, const char *usgs_text);
int gdt_placaree_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_placaree_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
