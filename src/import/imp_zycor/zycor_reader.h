#pragma once
// The Zycor grid exchange reader of imp_zycor: the "@" header block, history lines and the
// values, stored column by column from the west, each column from the north.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrum::imp {

class GridImage;

struct ZycorGrid {
    std::string group, type;
    int32_t values_per_line = 0;
    int32_t field_width = 0, decimals = 0, start_column = 0;
    double null_value = 0;
    std::string null_text;
    int32_t rows = 0, columns = 0;
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    double reach = 0, beyond_x = 0, beyond_y = 0;
    std::string history;
    std::vector<double> first_line; // the values of the first data line
};

// Reads the header block (lines of up to 512 characters) and the first data line. False when
// the file ends first.
bool read_zycor_header(FILE *in, ZycorGrid *grid);

// Reads every value into the grid (rows lines of columns cells of 4-byte reals). False with the
// row and column (from 1) where the values ended.
bool read_zycor_values(FILE *in, const ZycorGrid &grid, GridImage *image, int32_t *row,
                       int32_t *column, void (*progress)(int32_t column));

int imp_zycor_main(int argc, char **argv);

} // namespace kestrum::imp
