#pragma once
// Instance record and operations of the gnomonic projection ("gnomonic", sphere).

#include <cstdint>

extern "C" {

// Aspects of the record (GnomonicBlock::aspect).
enum {
    GDT_GNOMONIC_EQUATORIAL = 0,
    GDT_GNOMONIC_NORTH_POLAR = 1,
    GDT_GNOMONIC_SOUTH_POLAR = 2,
    GDT_GNOMONIC_OBLIQUE = 3,
};

struct GnomonicBlock {
    double false_east;
    double false_north;
    double origin_lat;
    double origin_long;
    double radius;
    double eccentricity; // registered; the projection is spherical
    double long_cut;
    // Derived by the initialise operation.
    int32_t aspect;
    double sin_lat1, cos_lat1;
};

int gdt_gnomonic_init(void *block, const char *usgs_text);
int gdt_gnomonic_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_gnomonic_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
