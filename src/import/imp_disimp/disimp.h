#pragma once
// DISIMP images: a header of 16-bit words (standard, or the CRA IPS version 2 or 3 forms), then
// raw lines interleaved by band, placed by the image's origin corner.

#include <cstdint>
#include <string>

namespace kestrum::imp {

constexpr int kDisimpRead = 1024;

enum class DisimpForm { standard, ips2, ips3 };

struct DisimpHeader {
    std::string version; // the identifier's two characters
    bool swapped = false;
    DisimpForm form = DisimpForm::standard;
    int header_bytes = 1024;
    int bands = 0, cells = 0, lines = 0, first_cell = 0, first_line = 0;
    int bits = 0, cell_bytes = 0;
    int32_t cell_type = 0;
    int records[4][2] = {}; // image header, user data, user text, histogram: count, words
    int pre_raster = 0, post_raster = 0;
    int origin = 0;
    int null_kind = 0;
    double null_value = 0;
    int coord_type = 0, coord_units = 0;
    double cell_x = 0, cell_y = 0, easting = 0, northing = 0, rotation = 0;
};

// The header's fields from its first 1,024 bytes; false when the identifier is not a DISIMP one
// (its first byte not "H").
bool disimp_header(const unsigned char *bytes, DisimpHeader *h);

// Empty when lines of this header can be imported, else the reason.
std::string disimp_refusal(const DisimpHeader &h);

// One input line in place: cells swapped and VAX reals converted as the header says, then with
// a right-hand origin each band's cells reversed.
void disimp_line(unsigned char *line, const DisimpHeader &h);

int imp_disimp_main(int argc, char **argv);

} // namespace kestrum::imp
