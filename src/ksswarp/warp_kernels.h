#pragma once
// Resampling: the one rule by which every engine turns an input position into an output cell
// of each band (nearest neighbour, bilinear interpolation or cubic convolution with a = -1),
// with the rules for nulls, for positions outside the input and for converting a value to the
// cell type; and the input cell fetch of the tile cache under it.

#include "warp_run.h"

#include "kestrum/records/rasterinfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ksswarp {

// The cell of the tile cache at (x, y) of a band; the caller keeps inside the input. With the
// whole input held this is arithmetic; otherwise the tile is found or read.
const unsigned char *fetch_tile_cell(WarpRun &run, int x, int y, int band);

inline const unsigned char *fetch_input_cell(WarpRun &run, int x, int y, int band) {
    if (!run.cache.whole.empty())
        return run.cache.whole[static_cast<size_t>(band)] +
               static_cast<size_t>(y) * run.cache.whole_line_bytes +
               static_cast<size_t>(x) * static_cast<size_t>(run.in_cell_bytes);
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

// One cell of 1, 2, 4 or 8 bytes, without a library call for the common sizes.
inline void copy_cell(unsigned char *dest, const unsigned char *source, int bytes) {
    switch (bytes) {
    case 1:
        *dest = *source;
        break;
    case 2:
        std::memcpy(dest, source, 2);
        break;
    case 4:
        std::memcpy(dest, source, 4);
        break;
    default:
        std::memcpy(dest, source, 8);
        break;
    }
}

// Where the cell at input position (x, y) lies in a band held whole, or -1 when the position is
// outside the input by the exact test of map-to-map (x < 0, y < 0, x >= cells or y >= lines).
inline std::ptrdiff_t whole_cell_offset(double x, double y, double cells, double lines,
                                        std::ptrdiff_t line_bytes, std::ptrdiff_t cell_bytes) {
    if (!(x >= 0.0 && y >= 0.0 && x < cells && y < lines))
        return -1;
    return static_cast<std::ptrdiff_t>(static_cast<int32_t>(y)) * line_bytes +
           static_cast<std::ptrdiff_t>(static_cast<int32_t>(x)) * cell_bytes;
}

// What the kernels need of the run, worked out once per engine.
struct Sampler {
    explicit Sampler(WarpRun &run);

    WarpRun &run;
    int cell_type;
    int cell_bytes;
    int cells, lines;
    int bands; // of the output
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
    // A byte input's nearest cells: the output byte of each input byte, with the null and
    // substitute rules of store_inside.
    unsigned char byte_cells[256];

    // An input position (x, y) into the output cell at dest. Outside when the truncated
    // position is outside the input (so -1 < x < 0 samples the first column).
    void store_output_cell(unsigned char *dest, double x, double y, int band);
    // The same with the exact test of map-to-map: x < 0, y < 0, x >= cells or y >= lines.
    void store_exact(unsigned char *dest, double x, double y, int band);
    void store_null(unsigned char *dest) const;
    // Every output band of cell `column` of a block line, whose band cursors are given.
    void store_bands(unsigned char *const *cursors, int column, double x, double y) {
        const size_t at = static_cast<size_t>(column) * static_cast<size_t>(cell_bytes);
        for (int b = 0; b < bands; ++b)
            store_output_cell(cursors[b] + at, x, y, b);
    }
    void store_bands_exact(unsigned char *const *cursors, int column, double x, double y) {
        const size_t at = static_cast<size_t>(column) * static_cast<size_t>(cell_bytes);
        for (int b = 0; b < bands; ++b)
            store_exact(cursors[b] + at, x, y, b);
    }
    // The cells `first` .. `first` + n - 1 of a block line from their positions, every band, as
    // store_bands_exact writes them one by one; with the whole input held, nearest-neighbour
    // sampling takes each band's cells in one pass.
    void store_cells_exact(unsigned char *const *cursors, int first, const double *xs,
                           const double *ys, int n);
    // Whether store_nearest_cells applies: nearest-neighbour sampling with the whole input held.
    bool nearest_whole() const {
        if (sampling != 1 || run.cache.whole.empty())
            return false;
        switch (cell_type) {
        case CellType_Unsigned8BitInteger:
        case CellType_Signed8BitInteger:
        case CellType_Unsigned16BitInteger:
        case CellType_Signed16BitInteger:
        case CellType_Unsigned32BitInteger:
        case CellType_Signed32BitInteger:
        case CellType_IEEE4ByteReal:
        case CellType_IEEE8ByteReal:
            return true;
        default:
            return false;
        }
    }
    // The cells `first` .. `first` + n - 1 of a block line by nearest neighbour from the whole
    // input, from each cell's offset into a band's data (-1: outside the input).
    void store_nearest_cells(unsigned char *const *cursors, int first, const std::ptrdiff_t *at,
                             int n);
    // Steps after the outside test, with the nearest cell (ix, iy) inside the input.
    void store_inside(unsigned char *dest, double x, double y, int32_t ix, int32_t iy, int band);

    double widen(const unsigned char *cell) const;
    void store_value(unsigned char *dest, double value) const;
    double interpolate_bilinear(double x, double y, int band, int32_t ix, int32_t iy,
                                double nearest);
    double interpolate_cubic(double x, double y, int band, int32_t ix, int32_t iy, double nearest);
};

// The kernels' per-cell steps, inline in every engine's cell loop.

// The cell at `c` read as a T (in the machine's order), and a T put at `dest`.
template <typename T> inline double load_cell_as(const unsigned char *c) {
    T v;
    std::memcpy(&v, c, sizeof v);
    return static_cast<double>(v);
}
template <typename T> inline void put_cell_as(unsigned char *dest, T v) {
    std::memcpy(dest, &v, sizeof v);
}

inline double Sampler::widen(const unsigned char *c) const {
    switch (cell_type) {
    case CellType_Unsigned8BitInteger:
        return *c;
    case CellType_Signed8BitInteger:
        return static_cast<int8_t>(*c);
    case CellType_Unsigned16BitInteger:
        return load_cell_as<uint16_t>(c);
    case CellType_Signed16BitInteger:
        return load_cell_as<int16_t>(c);
    case CellType_Unsigned32BitInteger:
        return load_cell_as<uint32_t>(c);
    case CellType_Signed32BitInteger:
        return load_cell_as<int32_t>(c);
    case CellType_IEEE4ByteReal:
        return load_cell_as<float>(c);
    case CellType_IEEE8ByteReal:
        return load_cell_as<double>(c);
    default:
        return 0.0;
    }
}

// Integer types keep the low bits of the value truncated toward zero; a value that has no
// integer (not a number, or beyond 64 bits) writes the output null.
inline void Sampler::store_value(unsigned char *dest, double value) const {
    if (cell_type == CellType_IEEE4ByteReal) {
        put_cell_as(dest, static_cast<float>(value));
        return;
    }
    if (cell_type == CellType_IEEE8ByteReal) {
        std::memcpy(dest, &value, 8);
        return;
    }
    int64_t v = 0;
    if (!truncate_toward_zero(value, -9.2e18, 9.2e18, &v)) {
        std::memcpy(dest, output_null_cell, static_cast<size_t>(cell_bytes));
        return;
    }
    const uint64_t bits = static_cast<uint64_t>(v);
    switch (cell_bytes) {
    case 1:
        *dest = static_cast<uint8_t>(bits);
        break;
    case 2:
        put_cell_as(dest, static_cast<uint16_t>(bits));
        break;
    case 4:
        put_cell_as(dest, static_cast<uint32_t>(bits));
        break;
    default:
        break;
    }
}

inline void Sampler::store_null(unsigned char *dest) const {
    copy_cell(dest, output_null_cell, cell_bytes);
}

inline void Sampler::store_output_cell(unsigned char *dest, double x, double y, int band) {
    int32_t ix, iy;
    if (!truncate_position(x, &ix) || !truncate_position(y, &iy) || ix < 0 || iy < 0 ||
        ix >= cells || iy >= lines) {
        store_null(dest);
        return;
    }
    store_inside(dest, x, y, ix, iy, band);
}

inline void Sampler::store_exact(unsigned char *dest, double x, double y, int band) {
    if (!(x >= 0.0 && y >= 0.0 && x < cells && y < lines)) {
        store_null(dest);
        return;
    }
    store_inside(dest, x, y, static_cast<int32_t>(x), static_cast<int32_t>(y), band);
}

inline void Sampler::store_inside(unsigned char *dest, double x, double y, int32_t ix, int32_t iy,
                                  int band) {
    const unsigned char *cell = fetch_input_cell(run, ix, iy, band);
    if (input_has_null) {
        bool null;
        switch (cell_type) {
        case CellType_IEEE4ByteReal: {
            float v;
            std::memcpy(&v, cell, 4);
            null = v == input_null_float;
            break;
        }
        case CellType_IEEE8ByteReal: {
            double v;
            std::memcpy(&v, cell, 8);
            null = v == input_null_double;
            break;
        }
        default: {
            uint32_t v = 0;
            std::memcpy(&v, cell, static_cast<size_t>(cell_bytes));
            const uint32_t mask = cell_bytes == 4 ? 0xffffffffu : (1u << (8 * cell_bytes)) - 1u;
            null = input_null_int_valid &&
                   v == (static_cast<uint32_t>(static_cast<uint64_t>(input_null_int)) & mask);
            break;
        }
        }
        if (null) {
            store_null(dest);
            return;
        }
    }
    // The nearest cell is read at once: a later fetch of a neighbour may refill its tile.
    const double nearest = widen(cell);
    if (sampling == 1) {
        copy_cell(dest, static_cast<float>(nearest) == output_null_float ? substitute_cell : cell,
                  cell_bytes);
        return;
    }
    double r = sampling == 2 ? interpolate_bilinear(x, y, band, ix, iy, nearest)
                             : interpolate_cubic(x, y, band, ix, iy, nearest);
    if (input_has_null && static_cast<float>(r) == output_null_float)
        r = null_substitute;
    store_value(dest, r);
}

} // namespace ksswarp
