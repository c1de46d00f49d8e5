// Resampling kernels: nearest neighbour, bilinear interpolation and cubic convolution (a = -1)
// of the input at a position in input cell units (cell k covers [k, k + 1)), with the null,
// outside and cell-type rules that every engine shares.

#include "warp_kernels.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace ksswarp {

namespace {

// The cell whose corner is at (x, y), each coordinate truncated toward zero within 32 bits (left
// as it was outside them).
void corner_cell(double x, double y, int64_t *i, int64_t *j) {
    truncate_toward_zero(x, -2147483648.0, 2147483647.0, i);
    truncate_toward_zero(y, -2147483648.0, 2147483647.0, j);
}

// The nearest cell's rules of store_inside for one band type: the output of an input cell v.
template <typename T> struct NearestRules {
    T output_null, substitute, input_null{};
    bool null_test;
    float null_float;
    explicit NearestRules(const Sampler &s) {
        std::memcpy(&output_null, s.output_null_cell, sizeof(T));
        std::memcpy(&substitute, s.substitute_cell, sizeof(T));
        null_test = s.input_has_null;
        if constexpr (std::is_same_v<T, float>) {
            input_null = s.input_null_float;
        } else if constexpr (std::is_same_v<T, double>) {
            input_null = s.input_null_double;
        } else {
            // The null's low bits, as the cell's own bytes are compared with them.
            const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(s.input_null_int));
            std::memcpy(&input_null, &low, sizeof(T));
            null_test = null_test && s.input_null_int_valid;
        }
        null_float = s.output_null_float;
    }
    T of(T v) const {
        if (null_test && v == input_null)
            return output_null;
        return static_cast<float>(static_cast<double>(v)) == null_float ? substitute : v;
    }
};

// Nearest-neighbour cells of one band type from the whole input: `at` holds each cell's offset
// into a band's data, or -1 for a position outside the input. Each band's cells are read and
// written in one pass, with the null and substitute rules of store_inside.
template <typename T>
void nearest_cells(const Sampler &s, const WarpRun &run, unsigned char *const *cursors, int first,
                   const std::ptrdiff_t *at, int n) {
    // Locals throughout: the cells are written through bytes, which may alias anything else.
    const NearestRules<T> rules(s);
    const int bands = s.bands;
    for (int b = 0; b < bands; ++b) {
        const unsigned char *const data = run.cache.whole[static_cast<size_t>(b)];
        unsigned char *const dest = cursors[b] + static_cast<size_t>(first) * sizeof(T);
        for (int k = 0; k < n; ++k) {
            const std::ptrdiff_t offset = at[k];
            T out = rules.output_null;
            if (offset >= 0) {
                T v;
                std::memcpy(&v, data + offset, sizeof(T));
                out = rules.of(v);
            }
            std::memcpy(dest + static_cast<size_t>(k) * sizeof(T), &out, sizeof(T));
        }
    }
}

// Byte cells through the map of every input byte, without a branch: a cell outside reads the
// band's first byte and puts the null in its place.
void nearest_bytes(const Sampler &s, const WarpRun &run, unsigned char *const *cursors, int first,
                   const std::ptrdiff_t *at, int n) {
    const unsigned char output_null = s.output_null_cell[0];
    for (int b = 0; b < s.bands; ++b) {
        const unsigned char *const data = run.cache.whole[static_cast<size_t>(b)];
        unsigned char *const dest = cursors[b] + first;
        for (int k = 0; k < n; ++k) {
            const std::ptrdiff_t offset = at[k];
            const unsigned char v = s.byte_cells[data[offset < 0 ? 0 : offset]];
            dest[k] = offset < 0 ? output_null : v;
        }
    }
}

} // namespace

void Sampler::store_cells_exact(unsigned char *const *cursors, int first, const double *xs,
                                const double *ys, int n) {
    if (!nearest_whole()) {
        for (int k = 0; k < n; ++k)
            store_bands_exact(cursors, first + k, xs[k], ys[k]);
        return;
    }
    constexpr int kRun = 256;
    std::ptrdiff_t at[kRun];
    const double high_x = cells, high_y = lines;
    const std::ptrdiff_t line_bytes = static_cast<std::ptrdiff_t>(run.cache.whole_line_bytes);
    const std::ptrdiff_t cell = cell_bytes;
    for (int k0 = 0; k0 < n; k0 += kRun) {
        const int m = std::min(kRun, n - k0);
        for (int k = 0; k < m; ++k)
            at[k] = whole_cell_offset(xs[k0 + k], ys[k0 + k], high_x, high_y, line_bytes, cell);
        store_nearest_cells(cursors, first + k0, at, m);
    }
}

void Sampler::store_nearest_cells(unsigned char *const *cursors, int first,
                                  const std::ptrdiff_t *at, int n) {
    switch (cell_type) {
    case CellType_Unsigned8BitInteger:
    case CellType_Signed8BitInteger:
        nearest_bytes(*this, run, cursors, first, at, n);
        break;
    case CellType_Unsigned16BitInteger:
        nearest_cells<uint16_t>(*this, run, cursors, first, at, n);
        break;
    case CellType_Signed16BitInteger:
        nearest_cells<int16_t>(*this, run, cursors, first, at, n);
        break;
    case CellType_Unsigned32BitInteger:
        nearest_cells<uint32_t>(*this, run, cursors, first, at, n);
        break;
    case CellType_Signed32BitInteger:
        nearest_cells<int32_t>(*this, run, cursors, first, at, n);
        break;
    case CellType_IEEE4ByteReal:
        nearest_cells<float>(*this, run, cursors, first, at, n);
        break;
    case CellType_IEEE8ByteReal:
        nearest_cells<double>(*this, run, cursors, first, at, n);
        break;
    default: // not held whole by nearest_whole
        break;
    }
}

Sampler::Sampler(WarpRun &r) : run(r) {
    const RasterInfo &info = r.from_header->rasterinfo;
    cell_type = info.CellType;
    cell_bytes = r.in_cell_bytes;
    cells = info.NrOfCellsPerLine;
    lines = info.NrOfLines;
    sampling = r.sampling;
    bands = r.to_header ? r.to_header->rasterinfo.NrOfBands : r.in_bands;
    input_has_null = info.null_value_set != 0;
    input_null_int = 0;
    // An integer input whose null has no integer value has no null cells.
    input_null_int_valid =
        truncate_toward_zero(info.NullCellValue, -9.2e18, 9.2e18, &input_null_int);
    input_null_float = static_cast<float>(info.NullCellValue);
    input_null_double = info.NullCellValue;
    output_null_float = static_cast<float>(r.null_value);
    null_substitute = r.null_substitute;
    std::memset(output_null_cell, 0, sizeof output_null_cell);
    std::memset(substitute_cell, 0, sizeof substitute_cell);
    store_value(output_null_cell, r.null_value);
    store_value(substitute_cell, r.null_substitute);
    if (cell_type == CellType_Signed8BitInteger) {
        const NearestRules<int8_t> rules(*this);
        for (int v = 0; v < 256; ++v) {
            const int8_t out = rules.of(static_cast<int8_t>(v));
            std::memcpy(&byte_cells[v], &out, 1);
        }
    } else if (cell_type == CellType_Unsigned8BitInteger) {
        const NearestRules<uint8_t> rules(*this);
        for (int v = 0; v < 256; ++v)
            byte_cells[v] = rules.of(static_cast<uint8_t>(v));
    }
}

double Sampler::interpolate_bilinear(double x, double y, int band, int32_t ix, int32_t iy,
                                     double nearest) {
    int64_t i = 0, j = 0;
    corner_cell(x - 0.5, y - 0.5, &i, &j);
    if (!(x >= 0.5 && y >= 0.5 && i + 1 < cells && j + 1 < lines))
        return nearest;
    auto value = [&](int64_t cx, int64_t cy) {
        if (cx == ix && cy == iy)
            return nearest;
        return widen(fetch_input_cell(run, static_cast<int>(cx), static_cast<int>(cy), band));
    };
    const double c00 = value(i, j), c10 = value(i + 1, j), c01 = value(i, j + 1),
                 c11 = value(i + 1, j + 1);
    if (input_has_null) {
        const float n = input_null_float;
        if (static_cast<float>(c00) == n || static_cast<float>(c10) == n ||
            static_cast<float>(c01) == n || static_cast<float>(c11) == n)
            return nearest;
    }
    const double dx = x - static_cast<double>(i) - 0.5;
    const double dy = y - static_cast<double>(j) - 0.5;
    return ((c11 - c01 - c10 + c00) * dy + (c10 - c00)) * dx + (c01 - c00) * dy + c00;
}

double Sampler::interpolate_cubic(double x, double y, int band, int32_t ix, int32_t iy,
                                  double nearest) {
    int64_t i0 = 0, j0 = 0;
    corner_cell(x - 1.5, y - 1.5, &i0, &j0);
    if (!(i0 >= 1 && j0 >= 1 && i0 + 3 < cells && j0 + 3 < lines))
        return interpolate_bilinear(x, y, band, ix, iy, nearest);
    double p[4][4];
    auto value = [&](int r, int c) {
        const int64_t cx = i0 + c, cy = j0 + r;
        if (cx == ix && cy == iy)
            return nearest;
        return widen(fetch_input_cell(run, static_cast<int>(cx), static_cast<int>(cy), band));
    };
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c)
            p[r][c] = value(r, c);
    const float n = input_null_float;
    if (input_has_null)
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 2; ++c)
                if (static_cast<float>(p[r][c]) == n)
                    return nearest;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r == 0 || r == 3 || c == 0 || c == 3)
                p[r][c] = value(r, c);
    if (input_has_null)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if ((r == 0 || r == 3 || c == 0 || c == 3) && static_cast<float>(p[r][c]) == n)
                    return interpolate_bilinear(x, y, band, ix, iy, nearest);
    int64_t ti = 0, tj = 0;
    corner_cell(x - 0.5, y - 0.5, &ti, &tj);
    const double t = x - static_cast<double>(ti) - 0.5;
    const double u = y - static_cast<double>(tj) - 0.5;
    auto convolve = [](double p0, double p1, double p2, double p3, double s) {
        return p1 + s * ((p2 - p0) + s * ((2 * p0 - 2 * p1 + p2 - p3) + s * (-p0 + p1 - p2 + p3)));
    };
    double q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = convolve(p[r][0], p[r][1], p[r][2], p[r][3], t);
    double result = convolve(q[0], q[1], q[2], q[3], u);
    double high = 0;
    switch (cell_type) {
    case CellType_Unsigned8BitInteger:
        high = 255.0;
        break;
    case CellType_Unsigned16BitInteger:
        high = 65535.0;
        break;
    case CellType_Unsigned32BitInteger:
        high = 4294967295.0;
        break;
    default:
        return result;
    }
    if (result > high)
        result = high;
    else if (result < 0.0)
        result = 0.0;
    return result;
}

} // namespace ksswarp
