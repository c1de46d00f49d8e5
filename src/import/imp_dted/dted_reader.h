#pragma once
// The DTED reader of imp_dted: the user header label, the identification record and the
// profiles of one cell, each profile a column of big-endian elevations from the south.

#include <cstddef>
#include <cstdint>

namespace kestrum::imp {

class GridImage;

// DTED's void elevation.
constexpr int16_t kDtedVoid = -32767;

struct DtedCell {
    int32_t rows = 0, columns = 0;
    int32_t lon_interval = 0, lat_interval = 0; // tenths of arc seconds
    int32_t nw_latitude = 0, nw_longitude = 0;  // whole degrees, south and west negative
    double orientation = 0;
    int64_t data_start = 0;
    int64_t record_bytes() const { return int64_t{rows} * 2 + 12; }
};

// The header fields of a disk file's first bytes: each "vol" or "hdr" label found in the first
// 800 bytes moves every field 80 bytes later, each "uhl" the identification record's corner and
// orientation. Fields beyond size read as blanks.
void parse_dted_header(const unsigned char *bytes, size_t size, DtedCell *cell);
// The same fields of the records a tape holds, copied one after the other (a label, the user
// header label, the identification and accuracy records).
void parse_dted_tape_header(const unsigned char *bytes, size_t size, DtedCell *cell);

// Stores the elevations of one profile record (column `column`) in the grid, lines from the
// north. Elevations are signed magnitudes, as the format defines them.
void place_dted_profile(const DtedCell &cell, int32_t column, const unsigned char *record,
                        GridImage *grid);

int imp_dted_main(int argc, char **argv);

} // namespace kestrum::imp
