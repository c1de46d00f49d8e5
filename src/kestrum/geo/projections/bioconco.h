#pragma once
// Instance record and operations of the bipolar oblique conic conformal projection
// ("bioconco").

extern "C" {

struct BipolarBlock {
    double false_east;
    double false_north;
    double centre_merid; // moves the longitude cut only
    double radius;
    double eccentricity; // registered; the projection is spherical
    double long_cut;
    // Derived by the initialise operation (angles of the fixed geometry in radians).
    double sin_lat_a, cos_lat_a;
    double sin_lat_b, cos_lat_b;
    double lon_a;
    double n;
    double f0;
    double k0;
    double f;
    double az_ba; // azimuth of pole A from pole B
    double az_ab; // azimuth of pole B from pole A
    double t;
    double rho_c;
    double z_c;
    double lat0;
    double lon0c;
    double az_c, sin_az_c, cos_az_c;
    double cos_az_ab;
    double sin_lon_a, cos_lon_a, sin_lon_b, cos_lon_b;
    double sin_zab, cos_zab, tan_half_zab;
};

int gdt_bioconco_init(void *block, const char *usgs_text);
int gdt_bioconco_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_bioconco_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
