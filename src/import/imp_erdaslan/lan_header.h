#pragma once
// The ERDAS LAN and GIS header (128 bytes, little-endian) and the ".pro" projection file beside
// it, as imp_erdaslan reads them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrum::imp {

constexpr int kLanHeaderBytes = 128;

struct LanHeader {
    char file_type[7] = {};
    int packing = 0; // 0 8-bit, 1 4-bit, 2 16-bit
    int bands = 0;
    int cells = 0, lines = 0;
    int map_type = 0;
    double x = 0, y = 0, cell_x = 0, cell_y = 0;
    // Bytes of one line of all bands; 0 for an unknown packing.
    int64_t line_bytes() const;
};

LanHeader parse_lan_header(const unsigned char (&bytes)[kLanHeaderBytes]);

struct LanProjection {
    int code = 0, zone = 0, spheroid = 0;
};

// The first two lines of a projection file ("%d %d", then "%c %d"); what is missing stays 0.
LanProjection read_lan_projection(FILE *in);

// The datum of a spheroid code; null for a code without one.
const char *lan_spheroid_datum(int spheroid);

// The projection file of an input: the file name up to its first "." and "pro" (a name without
// "." gets ".pro").
std::string lan_projection_file(const std::string &input);

int imp_erdaslan_main(int argc, char **argv);

} // namespace kestrum::imp
