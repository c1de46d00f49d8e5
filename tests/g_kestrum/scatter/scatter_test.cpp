// The scattergram without its window: binning and colouring of a computation through the engine,
// the conversions between view pixels and boxes of data values, and region formulae written and
// read back.
#include "scatter_internal.h"

#include "cpu_ceilings.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/msstats.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A 2-band U8 dataset of `cells` x `lines`: band 1 holds x[line][cell], band 2 y[line][cell].
std::string write_dataset(const kestrum_test::TempDir &dir, int cells, int lines,
                          const std::vector<uint8_t> &x, const std::vector<uint8_t> &y,
                          int null_value = -1) {
    const std::string data = dir.file("two");
    {
        std::ofstream out(data, std::ios::binary);
        for (int l = 0; l < lines; l++) {
            out.write(reinterpret_cast<const char *>(x.data() + size_t(l) * cells), cells);
            out.write(reinterpret_cast<const char *>(y.data() + size_t(l) * cells), cells);
        }
    }
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, data.c_str(), cells, lines, 2, CellType_Unsigned8BitInteger);
    h->ByteOrder = ByteOrder_LSBFirst;
    if (null_value >= 0) {
        h->rasterinfo.null_value_set = 1;
        h->rasterinfo.NullCellValue = null_value;
    }
    EXPECT_EQ(ep_dshdr(h, (data + ".kss").c_str()), 0);
    ef_dshdr(h);
    return data + ".kss";
}

class ScatterCompute : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(PE_initialise("scatter_test"), 0); }

    // Computes the dataset's scattergram at its own size (so that no cell is resampled).
    void compute(const std::string &path, int w, int h) {
        si.dataset_name = path;
        ASSERT_EQ(eg_dshdr(&si.p_dshdr, path.c_str()), 0);
        std::string error;
        ASSERT_EQ(scatter_build_algorithm(&si, &error), 0) << error;
        scatter_recompute_ranges(&si);
        ASSERT_EQ(scatter_compute_pixels(&si, w, h, &error), 0) << error;
    }

    // The bin columns (of row 0) that hold cells, with their counts.
    std::vector<std::pair<int, double>> occupied_row0() {
        int nx = 0, ny = 0;
        scatter_bin_grid(&nx, &ny);
        std::vector<std::pair<int, double>> out;
        for (int c = 0; c < nx; c++)
            if (scatter_bin_count(ny - 1, c) > 0)
                out.emplace_back(c, scatter_bin_count(ny - 1, c));
        return out;
    }

    // Every bin's count, row by row.
    std::vector<double> all_counts() {
        int nx = 0, ny = 0;
        scatter_bin_grid(&nx, &ny);
        std::vector<double> out;
        for (int r = 0; r < ny; r++)
            for (int b = 0; b < nx; b++)
                out.push_back(scatter_bin_count(r, b));
        return out;
    }

    // Pass 0 plots without regions; pass 1 with one region far outside every value, which takes
    // the pass that marks regions and must count alike.
    void regions_for_pass(int pass) {
        si.p_sf.clear();
        if (pass == 1) {
            ScatterRegion r;
            r.x_band_name = "1", r.y_band_name = "2";
            r.box = {1000, 1000, 1000, 1000};
            si.p_sf.push_back(r);
        }
    }

    kestrum_test::TempDir dir;
    ScatterInfo si;
};

TEST_F(ScatterCompute, ValuesLandInTheirBins) {
    struct Case {
        int width;
        uint8_t value;
        double x_min; // input limits x_min to 255
        int grid_width, bin;
    } cases[] = {
        // One bin per value while the 256 values are narrower than the area.
        {400, 0, 0, 256, 0},
        {400, 255, 0, 256, 255},
        {400, 128, 0, 256, 128},
        // Otherwise one bin per pixel column: v x 200 / 256.
        {200, 255, 0, 200, 199},
        {200, 128, 0, 200, 100},
        {200, 1, 0, 200, 0},
        // Less than a bin below the lower limit lands in the first bin; a full bin is outside.
        {400, 10, 10.5, 245, 0},
        {400, 9, 10.5, 245, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << int(c.value) << " " << c.x_min);
        const std::vector<uint8_t> x(size_t(c.width), c.value), y(size_t(c.width), 0);
        si.input_limits = {c.x_min, 255, 0, 255};
        compute(write_dataset(dir, c.width, 1, x, y), c.width, 1);
        int nx = 0, ny = 0;
        scatter_bin_grid(&nx, &ny);
        EXPECT_EQ(nx, c.grid_width);
        const auto bins = occupied_row0();
        if (c.bin < 0) {
            EXPECT_TRUE(bins.empty());
        } else {
            ASSERT_EQ(bins.size(), 1u);
            EXPECT_EQ(bins[0].first, c.bin);
            EXPECT_EQ(bins[0].second, c.width);
        }
        // Plotted or not, every cell counts in the actual limits.
        EXPECT_EQ(si.actual_limits.x_min, c.value);
        EXPECT_EQ(si.actual_limits.x_max, c.value);
        EXPECT_EQ(si.max_freq, c.bin < 0 ? 0 : c.width);
        ef_dshdr(si.p_dshdr);
        si.p_dshdr = nullptr;
    }
}

TEST_F(ScatterCompute, NullCellsCountNowhere) {
    // Cells 0, 2 and 4 of band 1 are null (7), cell 3 of band 2.
    const std::vector<uint8_t> x = {7, 20, 7, 30, 7, 40}, y = {1, 1, 1, 7, 1, 1};
    compute(write_dataset(dir, 6, 1, x, y, 7), 6, 1);
    double total = 0;
    for (const auto &b : occupied_row0())
        total += b.second;
    EXPECT_EQ(total, 2);
    EXPECT_EQ(si.actual_limits.x_min, 20);
    EXPECT_EQ(si.actual_limits.x_max, 40);
    EXPECT_EQ(si.actual_limits.y_max, 1);
}

TEST_F(ScatterCompute, CountsTakeTheirColours) {
    // A table whose entry i is (i, 255 - i, 7) in the high bytes.
    si.p_lut = cr_ksm_lut(256);
    for (int i = 0; i < 256; i++)
        si.p_lut->entries[i] = LutEntry{i, uint16_t(i << 8), uint16_t((255 - i) << 8), 7 << 8};
    auto colour = [](int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | 7u; };
    struct Case {
        int log_scale;
        uint32_t expected;
    } cases[] = {
        // Every plotted bin holds one cell: max_freq is min_freq + 1. Logarithmically the scale
        // has no finite value and every bin takes entry 0; linearly the top entry.
        {1, colour(0)},
        {0, colour(255)},
    };
    // 300 cells: values 0 .. 99 once each, the rest null (200); 256 bins, 100 of them holding
    // one cell each. Pixel c shows bin c x 256 / 300.
    std::vector<uint8_t> x(300, 200), y(300, 3);
    for (int i = 0; i < 100; i++)
        x[size_t(i)] = uint8_t(i);
    const std::string path = write_dataset(dir, 300, 1, x, y, 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log_scale);
        si.log_scale = c.log_scale;
        si.input_limits = {0, 255, 0, 255};
        compute(path, 300, 1);
        EXPECT_EQ(si.max_freq, 1);
        EXPECT_EQ(si.min_freq, 0);
        ASSERT_EQ(si.p_pixels.size(), 300u);
        for (int p = 0; p < 300; p++)
            ASSERT_EQ(si.p_pixels[size_t(p)], p * 256 / 300 < 100 ? c.expected : 0xffffffu) << p;
        ef_dshdr(si.p_dshdr);
        si.p_dshdr = nullptr;
    }
}

TEST_F(ScatterCompute, RegionAndSolidColours) {
    // Values 0 .. 9 in 10 cells; a region 2 < x < 6 (any y) shows cells 3, 4 and 5 in its colour,
    // the others in the solid colour; empty bins are white.
    std::vector<uint8_t> x(10), y(10, 5);
    for (int i = 0; i < 10; i++)
        x[size_t(i)] = uint8_t(i);
    ScatterRegion r;
    r.x_band_name = "1", r.y_band_name = "2";
    r.box = {2, 6, -1, 300};
    r.colour[0] = 255, r.colour[1] = 0, r.colour[2] = 0;
    si.p_sf.push_back(r);
    si.scatter_colour[0] = 1, si.scatter_colour[1] = 2, si.scatter_colour[2] = 3;
    si.input_limits = {0, 9, 0, 255};
    compute(write_dataset(dir, 10, 1, x, y), 10, 1);
    ASSERT_EQ(si.p_pixels.size(), 10u);
    for (int p = 0; p < 10; p++)
        EXPECT_EQ(si.p_pixels[size_t(p)], p > 2 && p < 6 ? 0xff0000u : 0x010203u) << p;
    // The region reads the axis layers; a region on band 2 against band 1 adds no layer.
    EXPECT_EQ(si.p_sf[0].x_layer, 0);
    EXPECT_EQ(si.p_sf[0].y_layer, 1);
    EXPECT_EQ(si.num_layers, 2);
}

TEST_F(ScatterCompute, PixelsShowTheirBins) {
    // 300 x 300 cells into 256 x 256 bins: pixel (r, c) shows bin (trunc(r x 256 / 300),
    // trunc(c x 256 / 300)), white when it is empty; in the solid colour, or in the colour of a
    // region that holds every cell. The cells take 4000 scattered value pairs, so that most bins
    // are empty and neighbouring bins and rows differ.
    const int side = 300;
    std::vector<uint8_t> x(size_t(side) * side), y(x.size());
    uint32_t state = 12345;
    for (size_t i = 0; i < x.size(); i++) {
        if (i % 4000 == 0)
            state = 12345;
        state = state * 1103515245u + 12345u;
        x[i] = uint8_t(state >> 16);
        y[i] = uint8_t(state >> 24);
    }
    const std::string path = write_dataset(dir, side, side, x, y);
    si.scatter_colour[0] = 1, si.scatter_colour[1] = 2, si.scatter_colour[2] = 3;
    struct Case {
        bool region;
        uint32_t colour;
    } cases[] = {{false, 0x010203u}, {true, 0x40ff07u}};
    kestrum_test::for_each_cpu_ceiling([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.region);
            si.p_sf.clear();
            if (c.region) {
                ScatterRegion r;
                r.x_band_name = "1", r.y_band_name = "2";
                r.box = {-1, 300, -1, 300};
                r.colour[0] = 0x40, r.colour[1] = 0xff, r.colour[2] = 0x07;
                si.p_sf.push_back(r);
            }
            si.input_limits = {0, 255, 0, 255};
            compute(path, side, side);
            ASSERT_EQ(si.p_pixels.size(), size_t(side) * side);
            const double p = 256.0 / side;
            int empty = 0;
            for (int r = 0; r < side; r++)
                for (int col = 0; col < side; col++) {
                    const double n = scatter_bin_count(int(r * p), int(col * p));
                    empty += n == 0;
                    ASSERT_EQ(si.p_pixels[size_t(r) * side + col], n == 0 ? 0xffffffu : c.colour)
                        << r << " " << col;
                }
            EXPECT_GT(empty, 0);
            ef_dshdr(si.p_dshdr);
            si.p_dshdr = nullptr;
        }
    });
}

TEST_F(ScatterCompute, PlainBinningEqualsTheRegionPass) {
    // Real cells of 2 bands, 13 to a line (not a whole number of groups of four): nulls in
    // either band, values inside and past the limits, and zeros of both signs, the first zero
    // of band 1 positive and of band 2 negative. The pass without regions must give the counts
    // and actual limits of the pass that marks regions (here a region that holds no value).
    const int cells = 13, lines = 3;
    const double null = -9;
    const double xv[lines][cells] = {{5, 0.0, 3, 4, -0.0, 12, 0.4, 300, 2, 2, 9.99, 10, 4},
                                     {0.0, -0.0, 1, null, 3, 50, 6, 6, 6, 8.25, 0.5, 1e300, 7},
                                     {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, -0.0}};
    const double yv[lines][cells] = {{3, -0.0, 2, 2, 0.0, null, 7, 8, 9, 0.0, 0.7, 1, 1},
                                     {0.0, -0.0, 9.5, 9.5, 9.5, 2, 2, null, 0.3, 4, 4, 4, 4},
                                     {0.0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const std::string data = dir.file("reals");
    {
        std::ofstream out(data, std::ios::binary);
        for (int l = 0; l < lines; l++) {
            out.write(reinterpret_cast<const char *>(xv[l]), sizeof xv[l]);
            out.write(reinterpret_cast<const char *>(yv[l]), sizeof yv[l]);
        }
    }
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, data.c_str(), cells, lines, 2, CellType_IEEE8ByteReal);
    h->ByteOrder = ByteOrder_LSBFirst;
    h->rasterinfo.null_value_set = 1;
    h->rasterinfo.NullCellValue = null;
    ASSERT_EQ(ep_dshdr(h, (data + ".kss").c_str()), 0);
    ef_dshdr(h);
    struct Limits {
        int integer_bins;
        ScatterLimits input;
    } cases[] = {{1, {0, 9, 0, 9}},
                 {0, {0.5, 10, -0.5, 9.5}},
                 {1, {-2, 200, 0, 12}},
                 // Values one bin below the lower limits (0 - 1 = -1) fall outside.
                 {1, {1, 9, 1, 9}},
                 // A row is 3 units of y: y of 0 and 1 (1.33 and 1 rows below the first) fall
                 // outside, 2 and 3 (less than a row below) in the first row.
                 {1, {0, 9, 4, 12}}};
    kestrum_test::for_each_cpu_ceiling([&] {
        for (const Limits &c : cases) {
            SCOPED_TRACE(testing::Message() << c.integer_bins << " " << c.input.x_min);
            std::vector<double> counts[2];
            ScatterLimits actual[2];
            for (int pass = 0; pass < 2; pass++) {
                regions_for_pass(pass);
                si.integer_bins = c.integer_bins;
                si.input_limits = c.input;
                compute(data + ".kss", cells, lines);
                counts[pass] = all_counts();
                actual[pass] = si.actual_limits;
                ef_dshdr(si.p_dshdr);
                si.p_dshdr = nullptr;
            }
            EXPECT_EQ(counts[0], counts[1]);
            double total = 0;
            for (const double n : counts[0])
                total += n;
            EXPECT_GT(total, 0);
            const double got[4] = {actual[0].x_min, actual[0].x_max, actual[0].y_min,
                                   actual[0].y_max};
            const double want[4] = {actual[1].x_min, actual[1].x_max, actual[1].y_min,
                                    actual[1].y_max};
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(got[i], want[i]) << i;
                EXPECT_EQ(std::signbit(got[i]), std::signbit(want[i])) << i;
            }
            EXPECT_FALSE(std::signbit(actual[0].x_min));
            EXPECT_EQ(actual[0].x_max, 1e300);
            EXPECT_TRUE(std::signbit(actual[0].y_min));
            EXPECT_EQ(actual[0].y_max, 12);
        }
    });
}

TEST_F(ScatterCompute, LargeGridsCountAsTheRegionPass) {
    // 300 x 240 cells spread over the values, a third of them in one bin (more than 256 there):
    // one bin per unit (256 x 240 bins) and one per pixel (300 x 240, more bins than two bytes
    // number). The pass without regions counts as the pass that marks regions.
    const int cells = 300, lines = 240;
    std::vector<uint8_t> x(size_t(cells) * lines), y(x.size());
    for (size_t i = 0; i < x.size(); i++) {
        x[i] = i % 3 == 0 ? 17 : uint8_t(i * 7 % 256);
        y[i] = i % 3 == 0 ? 200 : uint8_t(i * 13 / 5 % 256);
    }
    const std::string path = write_dataset(dir, cells, lines, x, y);
    kestrum_test::for_each_cpu_ceiling([&] {
        for (const int integer_bins : {1, 0}) {
            SCOPED_TRACE(integer_bins);
            std::vector<double> counts[2];
            double largest[2] = {};
            for (int pass = 0; pass < 2; pass++) {
                regions_for_pass(pass);
                si.integer_bins = integer_bins;
                si.input_limits = {0, 255, 0, 255};
                compute(path, cells, lines);
                int nx = 0, ny = 0;
                scatter_bin_grid(&nx, &ny);
                EXPECT_EQ(nx, integer_bins ? 256 : cells);
                EXPECT_EQ(ny, lines);
                counts[pass] = all_counts();
                largest[pass] = si.max_freq;
                ef_dshdr(si.p_dshdr);
                si.p_dshdr = nullptr;
            }
            EXPECT_EQ(counts[0], counts[1]);
            EXPECT_EQ(largest[0], largest[1]);
            EXPECT_EQ(largest[0], double(x.size() / 3));
            double total = 0;
            for (const double n : counts[0])
                total += n;
            EXPECT_EQ(total, double(x.size()));
        }
    });
}

TEST_F(ScatterCompute, CountsPastAByte) {
    // One line of two values, 0 in `zeros` cells and 1 in the rest (first or last): two bins,
    // the first holding counts near and past multiples of 256. Both passes give every count, the
    // largest and the smallest. With one 1 first, the 256th 0 is the line's last pair, past its
    // groups of four.
    struct Case {
        int zeros, ones;
        bool ones_first;
    } cases[] = {{255, 45, false}, {256, 44, false},  {257, 3, false}, {512, 1, false},
                 {767, 2, false},  {300, 300, false}, {256, 1, true}};
    kestrum_test::for_each_cpu_ceiling([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.zeros << " " << c.ones_first);
            const int cells = c.zeros + c.ones;
            std::vector<uint8_t> x(size_t(cells), 1), y(size_t(cells), 0);
            if (c.ones_first)
                std::fill(x.end() - c.zeros, x.end(), uint8_t{0});
            else
                std::fill(x.begin(), x.begin() + c.zeros, uint8_t{0});
            const std::string path = write_dataset(dir, cells, 1, x, y);
            for (int pass = 0; pass < 2; pass++) {
                regions_for_pass(pass);
                si.integer_bins = 1;
                si.input_limits = {0, 1, 0, 0};
                compute(path, cells, 1);
                EXPECT_EQ(all_counts(), (std::vector<double>{double(c.zeros), double(c.ones)}))
                    << pass;
                EXPECT_EQ(si.max_freq, std::max(c.zeros, c.ones)) << pass;
                EXPECT_EQ(si.min_freq, std::min({c.zeros, c.ones, 255})) << pass;
                ef_dshdr(si.p_dshdr);
                si.p_dshdr = nullptr;
            }
        }
    });
}

TEST(ScatterPixels, BoxesAndRectangles) {
    // Integer input, limits 0 to 255 (range 256), a 512 x 512 area: the scale is 512 / 255, so
    // a box from 10 to 20 starts at 20.08 and is 20.08 wide, both rounded; real input has the
    // scale 2 (the range is below the width).
    const ScatterBox box{10, 20, 10, 20};
    const ScatterRect integer = scatter_box_to_pixels(box, 512, 512, 0, 0, 256, 256, 1);
    EXPECT_EQ(integer.x, 20);
    EXPECT_EQ(integer.w, 20);
    const ScatterRect real = scatter_box_to_pixels(box, 512, 512, 0, 0, 256, 256, 0);
    EXPECT_EQ(real.x, 20);
    EXPECT_EQ(real.w, 20);
    EXPECT_EQ(real.h, 20);
    // A rectangle touching the plot's left edge reaches below the first value, so that the
    // strict region test takes it in; pixels come back in either order.
    ScatterBox b;
    scatter_pixels_to_box(&b, 40, 0, 512, 100, 256, 256, 0, 0, 512, 512, 1);
    EXPECT_LT(b.x_low, 0);
    EXPECT_DOUBLE_EQ(b.x_high, 20 * 255.0 / 256);
    EXPECT_GT(b.y_high, 255);
    // Real input: plain scaling.
    scatter_pixels_to_box(&b, 100, 300, 0, 50, 1000, 10, -500, 2, 400, 100, 0);
    EXPECT_DOUBLE_EQ(b.x_low, -250);
    EXPECT_DOUBLE_EQ(b.x_high, 250);
    EXPECT_DOUBLE_EQ(b.y_low, 2);
    EXPECT_DOUBLE_EQ(b.y_high, 7);
}

TEST(ScatterFormula, BoxesComeBackExactly) {
    const ScatterBox boxes[] = {
        {10, 20, 30, 40},
        {0.1, 0.30000000000000004, -5.5, -5.499999999},
        {-1e-300, 1e-300, 123456789.123456789, 1e300},
        {-0.0, 1.0 / 3, 2.0 / 3, 255.99999999999997},
    };
    for (const ScatterBox &b : boxes) {
        const std::string text = scatter_region_formula(b);
        SCOPED_TRACE(text);
        ScatterBox back{};
        ASSERT_EQ(scatter_read_region_formula(text.c_str(), &back), 0);
        EXPECT_EQ(back.x_low, b.x_low);
        EXPECT_EQ(back.x_high, b.x_high);
        EXPECT_EQ(back.y_low, b.y_low);
        EXPECT_EQ(back.y_high, b.y_high);
    }
    EXPECT_EQ(scatter_region_formula({10, 20, 30, 40}),
              "if(i1 > 10) and (i1 < 20) and (i2 > 30) and (i2 < 40) then i1 else NULL");
}

TEST(ScatterFormula, OtherFormulaeAreRefused) {
    const char *texts[] = {
        "i1",
        "if i1 + 2 then i1 else null",
        "if (i1 >= 3) then 1 else null",
        "if (i3 > 3) then 1 else null",
        "if (i1 > i2) then 1 else null",
        "if (i1 > 3) or (i2 < 4) then 1 else null",
        "if (",
        "",
    };
    for (const char *t : texts) {
        ScatterBox b;
        EXPECT_EQ(scatter_read_region_formula(t, &b), 1) << t;
    }
    // The number may stand on either side; only the operator decides the limit.
    ScatterBox b;
    ASSERT_EQ(scatter_read_region_formula("if (3 > i1) and (i2 < 9) then i1 else null", &b), 0);
    EXPECT_EQ(b.x_low, 3);
    EXPECT_EQ(b.y_high, 9);
}

} // namespace

// The 95 % ellipse: k = 2.448 deviations across, the correlation shearing it; degenerate
// statistics give finite, flat ellipses instead of NaN.
TEST(ScatterEllipse, AxesFollowTheDeviationsAndTheCorrelation) {
    const double k = 2.448;
    struct Case {
        const char *what;
        double vx, vy, c;
        double half_x, half_y; // the box's half-extents
        double y_at_0;         // the point at t = 0, less the mean
    };
    const Case cases[] = {
        {"uncorrelated", 4, 9, 0, 2 * k, 3 * k, 0},
        {"correlated", 4, 9, 3, 2 * k, 3 * k, 3 * k * 0.5},
        {"negative correlation", 4, 9, -3, 2 * k, 3 * k, -3 * k * 0.5},
        {"constant x", 0, 9, 0, 0, 3 * k, 0},
        {"constant y", 4, 0, 0, 2 * k, 0, 0},
        // Rounding made the covariance exceed the product of the deviations: r is 1.
        {"correlation above 1", 4, 9, 6.0000001, 2 * k, 3 * k, 3 * k},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double row0[2] = {c.vx, c.c}, row1[2] = {c.c, c.vy};
        double *matrix[2] = {row0, row1};
        Stats st{};
        st.NumberOfBands = 2;
        st.CovarianceMatrix = matrix;
        double points[64][2];
        ScatterBox box;
        scatter_ellipse_points(points, &st, 0, 1, 10, 20, &box);
        for (const auto &p : points)
            ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
        EXPECT_NEAR(box.x_low, 10 - c.half_x, 1e-9);
        EXPECT_NEAR(box.x_high, 10 + c.half_x, 1e-9);
        EXPECT_NEAR(box.y_low, 20 - c.half_y, 1e-6);
        EXPECT_NEAR(box.y_high, 20 + c.half_y, 1e-6);
        EXPECT_NEAR(points[0][0], 10 + c.half_x, 1e-9);
        EXPECT_NEAR(points[0][1] - 20, c.y_at_0, 1e-6);
        // A quarter turn on: x at the mean, y at the top of an unsheared ellipse.
        EXPECT_NEAR(points[16][0], 10, 1e-9);
    }
}

// Points and boxes to the drawing area: one unit a pixel apart when the range is narrower than
// the area, else the range spread over it; never rounded.
TEST(ScatterEllipse, PointsToTheDrawingArea) {
    double in[64][2] = {}, out[64][2];
    in[0][0] = 10.5, in[0][1] = 3.25;
    ScatterBox view;
    scatter_points_to_view(in, out, 512, 100, 0, 1, 256, 256, ScatterBox{0, 10, 1, 2}, &view);
    EXPECT_DOUBLE_EQ(out[0][0], 10.5 * 2);
    EXPECT_DOUBLE_EQ(out[0][1], 2.25 * 100 / 255);
    EXPECT_DOUBLE_EQ(view.x_high, 20);
    EXPECT_DOUBLE_EQ(view.y_high, 100.0 / 255);
}
