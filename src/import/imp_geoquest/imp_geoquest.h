#pragma once
// imp_geoquest: a GeoQuest ASCII grid dump (three header lines, then the values line after
// line from the south) into a dataset of 4-byte reals.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrum::imp {

class GridImage;

struct GeoquestGrid {
    int32_t cells = 0, lines = 0;
    float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    std::string description;
};

// The three header lines (each up to 100 characters). False when the file ends first or the
// first two lines do not hold their numbers.
bool read_geoquest_header(FILE *in, GeoquestGrid *grid);

// Reads lines x cells values into the grid, the first line of the file becoming its last line.
// False with the line (from 1) and the values it still missed when the values end early or
// text is not a number.
bool read_geoquest_values(FILE *in, const GeoquestGrid &grid, GridImage *image, int32_t *line,
                          int32_t *missing, void (*progress)(int32_t line));

int imp_geoquest_main(int argc, char **argv);

} // namespace kestrum::imp
