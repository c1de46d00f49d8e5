#pragma once
// Instance record and operations of the Danish regional grids "danish_uts" (System 34 Jylland
// and Sjaelland, System 45 Bornholm), reached from UTM through prediction polynomials.

#include <cstdint>

extern "C" {

struct DanishUtsBlock {
    int32_t sub_proj_type; // grid: 1 or 'j' Jylland, 2 or 's' Sjaelland, 3 or 'b' Bornholm
    int32_t xdirection;    // 1: eastings are reported negative
};

struct TranmercBlock;

int gdt_danish_uts_init(void *block, const char *usgs_text);
int gdt_danish_uts_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_danish_uts_backward(void *block, double x, double y, double *lon, double *lat);
// Converts (first, second) = (UTM northing, easting) to the regional pair for direction > 0,
// or the regional pair back to UTM for direction < 0, and checks the result with the opposite
// polynomials: 0; -1 for an unknown grid or direction (nothing written) or a back-conversion
// that misses by 0.06 or more (results written); -2 for a point outside the grid's window
// (nothing written). strict is unused.
int gdt_danish_uts_poly(double first, double second, double *first_out, double *second_out,
                        int grid, int direction, int strict);
// Fills the UTM record of the grid (zone 33 for Bornholm, 32 otherwise, on the International
// 1924 ellipsoid): 0, or -1 for an unknown grid.
int gdt_danish_uts_tm_setup(TranmercBlock *tm, const DanishUtsBlock *b);

} // extern "C"

// The polynomial tables (danish_uts_tables.cpp).
extern const double kUtmToS34j[159];
extern const double kS34jToUtm[159];
extern const double kUtmToS34s[159];
extern const double kS34sToUtm[159];
extern const double kUtmToS45b[33];
extern const double kS45bToUtm[33];
