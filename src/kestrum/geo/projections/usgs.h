#pragma once
// Instance record and operations of "usgs", which hands the projections of the GCTP library
// (the USGS General Cartographic Transformation Package) to the geodetic library.

#include <cstdint>

extern "C" {

enum { USGS_PARAMETERS = 15 };

struct UsgsBlock {
    int32_t system[2]; // GCTP projection system code, from the key (kept twice)
    int32_t zone[2];   // GCTP zone, from the key (kept twice)
    double params[USGS_PARAMETERS];
    double params_copy[USGS_PARAMETERS]; // GCTP's other side
    int32_t error_print;                 // GCTP's error print flag
    int32_t param_print;                 // GCTP's parameter print flag
    const char *error_file;
    const char *param_file;
    const char *nad27_file;
    const char *nad83_file;
    int32_t error_flag; // GCTP's error result of the last call
};

// key: "USGS <system> <zone> <p1> ... <p15>", separated by blanks or tabs.
int gdt_usgs_init(void *block, const char *key);
int gdt_usgs_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_usgs_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
