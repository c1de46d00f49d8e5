#pragma once
// Instance record and operations of the Netherlands grid "dutch", a double power series.

extern "C" {

struct DutchBlock {
    double false_east;
    double false_north;
    double radius;       // registered; the series fix the shape
    double eccentricity; // registered; the series fix the shape
    double long_cut;
};

int gdt_dutch_init(void *block, const char *usgs_text);
int gdt_dutch_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_dutch_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
