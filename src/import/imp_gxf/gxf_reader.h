#pragma once
// The grid exchange file reader of imp_gxf: the "#" keywords up to "#GRID", the values, and the
// order in which the sense code puts them into lines.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrum::imp {

struct GxfGrid {
    std::string title;
    int32_t points = -1, rows = -1;
    double point_separation = -1, row_separation = -1;
    double x_origin = 0, y_origin = 0;
    double rotation = 0;
    double dummy = -1.0000000331813535e+32;
    double z_min = -1, z_max = -1;
    double scale = 1, offset = 0;
    int32_t compression = 0;
    int32_t sense = 2;
    bool grid_found = false;
};

enum class GxfStatus { ok, compressed, no_grid, bad_sense, too_large };

// Reads the keywords (lines of up to 256 characters) until "#GRID"; the stream then stands at
// the first value. The file holds file_size bytes (-1 when not known).
GxfStatus read_gxf_keywords(FILE *in, int64_t file_size, GxfGrid *grid);

// The lines and cells of the dataset of a sense.
void gxf_size(const GxfGrid &grid, int32_t *lines, int32_t *cells);

// Reads rows x points values, row by row; a value equal to the dummy (compared as 4-byte reals)
// becomes `null`, any other value x scale + offset. False when the values end early or text is
// not a number.
bool read_gxf_values(FILE *in, const GxfGrid &grid, float null, std::vector<float> *values,
                     void (*progress)(int percent));

// The output cell whose centre is the origin, the position of the file's first value.
void gxf_origin_cell(const GxfGrid &grid, double *cell_x, double *cell_y);

// Output line k of the dataset, from the values in reading order.
void gxf_line(const GxfGrid &grid, const std::vector<float> &values, int32_t k, float *line);

int imp_gxf_main(int argc, char **argv);

} // namespace kestrum::imp
