#pragma once
// Regular grids given as "x y z" text lines: the data lines, the grid's extent and spacing found
// from the triples themselves (imp_xyzgrid) or read from descriptive header lines (imp_helava),
// and each triple placed at the cell it falls in.

#include <cstdint>
#include <cstdio>

namespace kestrum::imp {

class GridImage;

// A data line begins, after white space, with a digit, "+", "-" or "."; x and y are read as
// strtod reads them, each separator one character, then z. A data line without three numbers
// (a file cut short) or with coordinates that are not finite is bad; any other line is skipped.
enum class XyzLine { skipped, triple, bad };
XyzLine parse_xyz_line(const char *line, double *x, double *y, double *z);

struct XyzGrid {
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    double dx = 0, dy = 0;
    int32_t cells = 0, lines = 0;
    bool radians = false; // header lines of a Helava grid said so
    int64_t bad_line = 0;
};

enum class XyzStatus { ok, x_step, y_step, zero_step, too_large, no_size, no_origin, bad_line };

// Two passes over the file (extremes, then the values next to them), then a rewind; bad_line
// with the line's number (from 1) in grid->bad_line.
XyzStatus find_xyz_extent(FILE *in, XyzGrid *grid);
// The Helava header lines (until 20 lines without "grid" have been read), then a rewind. A
// missing spacing is only warned of (*spacing_missing set).
XyzStatus read_helava_header(FILE *in, XyzGrid *grid, bool *spacing_missing);

// Places every triple of the file in the window (lines_before and cells_before of the grid
// skipped; the image holds the window) and returns, through the last three, the first placed
// triple that registers the grid (for Helava grids the first placed, else the first with both
// coordinates non-zero) and its cell. False at a bad data line, its number in grid->bad_line.
struct XyzRegistration {
    bool found = false;
    double x = 0, y = 0;
    int32_t line = 0, cell = 0;
};
bool place_xyz(FILE *in, XyzGrid *grid, bool helava, int32_t lines_before, int32_t cells_before,
               GridImage *image, XyzRegistration *registration, void (*progress)(int percent));

} // namespace kestrum::imp
