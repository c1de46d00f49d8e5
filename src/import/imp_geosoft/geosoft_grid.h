#pragma once
// The Geosoft binary grid reader of imp_geosoft: the 512-byte header in either byte order, and
// the vectors of elements turned into 4-byte reals placed in a dataset's lines.

#include <cstddef>
#include <cstdint>

namespace kestrum::imp {

constexpr int32_t kGeosoftNotAvailable = -2147483647; // 0x80000001

struct GeosoftHeader {
    int32_t element_size, sign, elements, vectors, kx;
    double dist_cell, dist_line, x_origin, y_origin, rotation, base, multiplier;
    char label[49], map_number[17];
    int32_t projection, x_dist, y_dist, z_unit, valid_points;
    int32_t int_min, int_max, int_median, int_mean;
    double variance;
    int32_t process_flag;
    bool swapped;      // stored in the other byte order
    int32_t cell_code; // the element's CellType code, 1 when unknown
    int32_t lines, cells;
};

// The header from the first 512 bytes. Storage orders other than 1 and -1 are refused (their
// cell order is not defined), as is an element type of code 1; the grid must fit the file of
// file_size bytes. 0, or the message to print (program name and the value as its arguments):
// a format with %s and %d.
const char *parse_geosoft_header(const unsigned char *bytes, int64_t file_size, GeosoftHeader *h);

// Turns one vector of stored elements into reals at their places in the grid of lines x cells
// reals (lines from the top): vector v of storage order 1 is line lines-1-v, of -1 column v from
// the bottom up.
void place_geosoft_vector(const GeosoftHeader &h, int32_t v, unsigned char *elements, float *grid);

int imp_geosoft_main(int argc, char **argv);

} // namespace kestrum::imp
