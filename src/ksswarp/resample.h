#pragma once
// Resampling: the one rule by which every engine turns an input position into an output cell
// of each band (nearest neighbour, bilinear interpolation or cubic convolution with a = -1),
// with the rules for nulls, for positions outside the input and for converting a value to the
// cell type; and the input cell fetch of the tile cache under it.

#include "warp_run.h"

#include <cstddef>
#include <cstdint>

namespace ksswarp {

// The cell of the tile cache at (x, y) of a band; the caller keeps inside the input. With the
// whole input held this is arithmetic; otherwise the tile is found or read.
const unsigned char *fetch_tile_cell(WarpRun &run, int x, int y, int band);

inline const unsigned char *fetch_input_cell(WarpRun &run, int x, int y, int band) {
    if (!run.cache.whole.empty())
        return run.cache.whole[static_cast<size_t>(band)] +
               (static_cast<size_t>(y) * static_cast<size_t>(run.in_cells) +
                static_cast<size_t>(x)) *
                   static_cast<size_t>(run.in_cell_bytes);
    return fetch_tile_cell(run, x, y, band);
}

// Every conversion of a computed position or value to an integer: truncation toward zero.
// False for a value that is not a number or lies outside [low, high].
inline bool truncate_toward_zero(double value, double low, double high, int64_t *out) {
    if (!(value >= low && value <= high))
        return false;
    *out = static_cast<int64_t>(value);
    return true;
}
// An input position: outside 32 bits, or not a number, counts as outside.
inline bool truncate_position(double value, int32_t *out) {
    int64_t v = 0;
    if (!truncate_toward_zero(value, -2147483648.0, 2147483647.0, &v))
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// What the kernels need of the run, worked out once per engine.
struct Sampler {
    explicit Sampler(WarpRun &run);

    WarpRun &run;
    int cell_type;
    int cell_bytes;
    int cells, lines;
    int sampling;
    bool input_has_null;
    int64_t input_null_int; // integer types: the input null truncated, compared in low bits
    bool input_null_int_valid;
    float input_null_float;
    double input_null_double;
    float output_null_float;
    double null_substitute;
    unsigned char output_null_cell[8];
    unsigned char substitute_cell[8];

    // An input position (x, y) into the output cell at dest. Outside when the truncated
    // position is outside the input (so -1 < x < 0 samples the first column).
    void store_truncated(unsigned char *dest, double x, double y, int band);
    // The same with the exact test of map-to-map: x < 0, y < 0, x >= cells or y >= lines.
    void store_exact(unsigned char *dest, double x, double y, int band);
    void store_null(unsigned char *dest) const;
    // Steps after the outside test, with the nearest cell (ix, iy) inside the input.
    void store_inside(unsigned char *dest, double x, double y, int32_t ix, int32_t iy, int band);

    double widen(const unsigned char *cell) const;
    void store_value(unsigned char *dest, double value) const;
    double interpolate_bilinear(double x, double y, int band, int32_t ix, int32_t iy,
                                double nearest);
    double interpolate_cubic(double x, double y, int band, int32_t ix, int32_t iy, double nearest);
};

} // namespace ksswarp
