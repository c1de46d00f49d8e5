#pragma once
// NOAA-format image files: a 400-byte text header, then lines whose bands are interleaved by
// cell.

#include <cstdint>
#include <string>

namespace kestrum::imp {

constexpr int kNoaaHeader = 400;

struct NoaaHeader {
    std::string title;
    int cells = 0, lines = 0, bands = 0;
    double cell_x = 0, cell_y = 0;
};

// The header's fields, each number read within its own columns.
NoaaHeader noaa_header(const unsigned char *header);

// One line of cells with their bands adjacent as bands of cells, band after band.
void noaa_line_to_bands(const unsigned char *line, int cells, int bands, unsigned char *out);

int imp_noaa_main(int argc, char **argv);

} // namespace kestrum::imp
