#pragma once
// Instance record and operations of the template projection "xxxx": the shape a new base
// projection starts from. Its operations only announce that they are not implemented.

extern "C" {

struct XxxxBlock {
    double false_east;
    double false_north;
    double scale_factor;
    double centre_merid;
    double centre_lat;
    double first_paral;
    double second_paral;
    double true_merid;
    double azimuth_angl;
    double point_1_lat;
    double point_1_long;
    double point_2_lat;
    double point_2_long;
    double origin_lat;
    double origin_long;
    double coeff_a1;
    double coeff_b1;
    double radius;
    double eccentricity;
    double long_cut;
};

int gdt_xxxx_init(void *block, const char *usgs_text);
int gdt_xxxx_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_xxxx_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
