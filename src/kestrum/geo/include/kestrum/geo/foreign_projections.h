#pragma once
// Names under which the geodetic tables know projections that foreign files describe by
// parameters: Albers equal-area parameter sets and US state-plane zone codes.

#include <cstdint>

extern "C" {

// Angles in radians; lengths in the projection's own unit.
struct AlbersParameters {
    double false_easting;
    double false_northing;
    double standard_parallel_1;
    double standard_parallel_2;
    double latitude_of_origin;
    double central_meridian;
    double semi_major_axis;
};

// The table row sharing most values (each within 1e-6) with the block, the first of equal
// rows; one shared value suffices. projection: at least 32 bytes, datum: at least 6 ("NAD27").
// false with both "RAW" when no value of any row matches.
bool albea2proj(const AlbersParameters *parameters, char *projection, char *datum);

// zone such as 101 for "0101". projection: at least 10 bytes, datum: at least 6. false with
// both "RAW" for a zone not in the table.
bool state_plane2gdt_code(int32_t zone, char *projection, char *datum);

// GCTP's UTM zone of a longitude in degrees (1 to 60 inside -180 to 180).
long ksm_calc_utm_zone(double longitude);

} // extern "C"
