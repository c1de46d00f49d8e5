// The resampling kernels on a small input held whole: outside tests of the two kinds, the edges
// of bilinear and cubic, the cubic convolution's values and clamping, nulls and the conversion of
// values to the cell type.

#include "warp_kernels.h"
#include "warp_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using ksswarp::Sampler;
using ksswarp::WarpRun;

namespace {

// A 12 x 10 input of one band in `type`, every line alike: cell x holds row[x % row.size()].
struct Input {
    Input(int type, std::vector<double> row, int sampling, bool has_null = false,
          double input_null = 0, double output_null = 0) {
        run.from_header = warp_test::raster_header("/nowhere/in.kss", 12, 10, 1, type);
        run.from_header->rasterinfo.null_value_set = has_null;
        run.from_header->rasterinfo.NullCellValue = input_null;
        run.in_cells = 12;
        run.in_lines = 10;
        run.in_bands = 1;
        run.in_cell_bytes = celltypesize(type);
        run.sampling = sampling;
        run.null_value = output_null;
        run.null_substitute = ksswarp::null_substitute_for(output_null, type);
        auto *cells = static_cast<unsigned char *>(malloc_or_die(12 * 10 * 8));
        run.cache.owned.push_back(cells);
        run.cache.whole.push_back(cells);
        run.cache.whole_line_bytes = 12 * static_cast<size_t>(run.in_cell_bytes);
        sampler = std::make_unique<Sampler>(run);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                sampler->store_value(cells + (y * 12 + x) * run.in_cell_bytes,
                                     row[static_cast<size_t>(x) % row.size()]);
    }
    void set(int x, int y, double v) {
        sampler->store_value(run.cache.whole[0] + (y * 12 + x) * run.in_cell_bytes, v);
    }
    double truncated(double x, double y) {
        unsigned char out[8] = {};
        sampler->store_output_cell(out, x, y, 0);
        return sampler->widen(out);
    }
    double exact(double x, double y) {
        unsigned char out[8] = {};
        sampler->store_exact(out, x, y, 0);
        return sampler->widen(out);
    }
    WarpRun run;
    std::unique_ptr<Sampler> sampler;
};

std::vector<double> ramp() {
    std::vector<double> r;
    for (int i = 0; i < 12; ++i)
        r.push_back(10 + i);
    return r;
}

TEST(KsswarpKernels, OutsideTestsOfTheEngines) {
    Input in(CellType_IEEE4ByteReal, ramp(), 1, false, 0, -5);
    EXPECT_EQ(in.truncated(12.0, 4.5), -5);        // x = cells
    EXPECT_EQ(in.truncated(4.5, 10.0), -5);        // y = lines
    EXPECT_EQ(in.truncated(12.0 - 1e-6, 4.5), 21); // the last column
    EXPECT_EQ(in.truncated(-0.5, 4.5), 10);        // between -1 and 0: the first column
    EXPECT_EQ(in.exact(-0.5, 4.5), -5);            // map-to-map: outside
    EXPECT_EQ(in.truncated(-1.0, 4.5), -5);
    EXPECT_EQ(in.truncated(NAN, 4.5), -5);
    EXPECT_EQ(in.truncated(1e12, 4.5), -5);
    EXPECT_EQ(in.exact(11.999, 9.999), 21);
}

TEST(KsswarpKernels, BilinearEdgesAndInterpolation) {
    Input in(CellType_IEEE4ByteReal, ramp(), 2);
    EXPECT_EQ(in.truncated(0.4, 4.5), 10); // before the first centre: nearest
    EXPECT_EQ(in.truncated(0.5, 4.5), 10); // dx = 0
    EXPECT_FLOAT_EQ(in.truncated(3.75, 4.5), 13.25);
    EXPECT_EQ(in.truncated(11.5, 4.5), 21);      // beyond the last centre: nearest
    EXPECT_FLOAT_EQ(in.truncated(3.5, 4.0), 13); // the line above alike
}

TEST(KsswarpKernels, CubicConvolutionValuesAndFallbacks) {
    Input in(CellType_IEEE4ByteReal, {0, 1, 2, 3}, 3);
    // Cells 4 to 7 of every line read 0, 1, 2, 3.
    EXPECT_FLOAT_EQ(in.truncated(5.75, 5.5), 1.34375);
    EXPECT_FLOAT_EQ(in.truncated(6.0, 5.5), 1.5);
    // At x = 2.0 the bilinear value, at 2.5 the cubic one (cells 0 to 3 read 0, 1, 2, 3).
    EXPECT_FLOAT_EQ(in.truncated(2.0, 5.5), 1.5);
    Input constant(CellType_IEEE4ByteReal, {7}, 3);
    EXPECT_FLOAT_EQ(constant.truncated(6.3, 4.9), 7);
    Input clamped(CellType_Unsigned8BitInteger, {0, 255, 255, 0}, 3);
    EXPECT_EQ(clamped.truncated(6.0, 5.5), 255); // 318.75
    Input low(CellType_Unsigned8BitInteger, {255, 0, 0, 255}, 3);
    EXPECT_EQ(low.truncated(6.0, 5.5), 0); // -63.75
}

TEST(KsswarpKernels, ValuesTruncateIntoTheCellType) {
    Input in(CellType_Unsigned8BitInteger, {12, 13}, 2);
    EXPECT_EQ(in.truncated(1.4, 4.5), 12); // 12.9
    Input s(CellType_Signed16BitInteger, {-1, 0}, 2);
    EXPECT_EQ(s.truncated(0.8, 4.5), 0); // -0.7
    Input u(CellType_Unsigned8BitInteger, {5}, 1, false, 0, -1);
    EXPECT_EQ(u.truncated(-3, 0.5), 255); // the null -1 in 8 bits
}

TEST(KsswarpKernels, NullsOfTheInputAndTheOutput) {
    // Input null 0: a null neighbour gives the nearest cell's value; a null nearest cell the
    // output null.
    Input in(CellType_IEEE4ByteReal, ramp(), 2, true, 0, -9);
    in.set(4, 4, 0);
    EXPECT_EQ(in.truncated(3.9, 4.7), 13);
    EXPECT_EQ(in.truncated(4.2, 4.7), -9);
    // No input null: a cell equal to the output null is replaced under nearest, while an
    // interpolated value equal to it is written as it is.
    Input plain(CellType_IEEE4ByteReal, {0, 2}, 1, false, 0, 0);
    EXPECT_FLOAT_EQ(plain.truncated(0.5, 0.5), 1e-6f);
    Input bilinear(CellType_IEEE4ByteReal, {-1, 1}, 2, false, 0, 0);
    EXPECT_EQ(bilinear.truncated(1.0, 0.5), 0);
    // A double cell that differs from the null only beyond single precision: not null itself,
    // null as a neighbour.
    const double null = 1.0 + 1e-12;
    Input d(CellType_IEEE8ByteReal, {5}, 2, true, null, -9);
    d.set(3, 3, 1.0);
    EXPECT_EQ(d.truncated(3.6, 3.6), 1.0);
    EXPECT_EQ(d.truncated(4.4, 3.6), 5.0);
}

} // namespace
