// Kernel and shading nodes over a moving window of lines, judged against scipy.ndimage.correlate.

#include "cpu_ceilings.h"
#include "engine/graph/dsinput.h"
#include "engine/graph/layers.h"
#include "engine/nodes/kernel_nodes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"
#include "node_chain.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kestrum_test::Chain;
using kestrum_test::Segs;
using kestrum_test::SourceLine;

constexpr double kPi = 3.14159265358979323846;

// A kernel record over caller-held coefficients.
Kernel make_kernel(int type, int rows, int cols, std::vector<double> &array, double scale,
                   double threshold = 0.0) {
    Kernel k{};
    k.Type = type;
    k.Rows = rows;
    k.Columns = cols;
    k.Array = array.data();
    k.ScaleFactor = scale;
    k.Threshold = threshold;
    return k;
}

std::vector<SourceLine> image_lines(const std::vector<std::vector<double>> &image) {
    std::vector<SourceLine> lines;
    for (const auto &row : image)
        lines.push_back({row, {{0, static_cast<int>(row.size()) - 1}}});
    return lines;
}

std::vector<std::vector<double>> test_image(int lines, int cells) {
    std::vector<std::vector<double>> image(lines, std::vector<double>(cells));
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < cells; ++x)
            image[y][x] = std::sin(0.37 * x + 0.11 * y * y) * 50.0 + 0.25 * x * y;
    return image;
}

// scipy.ndimage.correlate of the image with the kernel, divided by the scale factor.
std::vector<std::vector<double>> scipy_correlate(const std::vector<double> &kernel, int rows,
                                                 int cols,
                                                 const std::vector<std::vector<double>> &image) {
    kestrum_test::TempDir tmp;
    std::ostringstream text;
    text.precision(17);
    text << rows << " " << cols << "\n";
    for (double v : kernel)
        text << v << " ";
    text << "\n" << image.size() << " " << image[0].size() << "\n";
    for (const auto &row : image)
        for (double v : row)
            text << v << " ";
    kestrum_test::write_file(tmp.file("in"), text.str());
    int status = 0;
    std::string out = kestrum_test::command_output(
        "/usr/bin/python3 " +
            kestrum_test::shell_quote(kestrum_test::data_path("engine/correlate.py")) + " " +
            kestrum_test::shell_quote(tmp.file("in")),
        status);
    EXPECT_EQ(status, 0);
    std::vector<std::vector<double>> result;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<double> row;
        double v;
        while (words >> v)
            row.push_back(v);
        result.push_back(row);
    }
    return result;
}

// The kernel over the lines on every processor path (a fresh copy of its record each): each
// path's first count output lines, with the cells outside their segments zeroed.
using PathLines = std::vector<std::pair<std::vector<double>, Segs>>;
std::vector<PathLines> kernel_on_every_path(int cell_type, const std::vector<SourceLine> &lines,
                                            const Kernel &kernel, int width, int count) {
    std::vector<PathLines> results;
    kestrum_test::for_each_cpu_ceiling([&] {
        Kernel k = kernel;
        Chain chain(cell_type, lines);
        chain.context()->out_cells = width;
        setup_kernelnode(chain.slot(), chain.context(), nullptr, &k);
        chain.finish(width);
        PathLines out;
        for (int l = 0; l < count; ++l) {
            auto [cells, segs] = chain.next();
            std::vector<double> kept(cells.size(), 0.0);
            for (auto [a, b] : segs)
                for (int x = a; x <= b; ++x)
                    kept[size_t(x)] = cells[size_t(x)];
            out.emplace_back(kept, segs);
        }
        results.push_back(out);
    });
    return results;
}

// Every path's lines are the first path's, segments and bits.
void expect_the_same_on_every_path(const std::vector<PathLines> &results) {
    ASSERT_EQ(results.size(), 3u);
    for (size_t p = 1; p < results.size(); ++p)
        for (size_t l = 0; l < results[0].size(); ++l) {
            EXPECT_EQ(results[p][l].second, results[0][l].second) << p << ", line " << l;
            EXPECT_EQ(std::memcmp(results[p][l].first.data(), results[0][l].first.data(),
                                  results[0][l].first.size() * sizeof(double)),
                      0)
                << p << ", line " << l;
        }
}

TEST(KernelNode, ConvolutionAndThresholdAgreeWithScipyOnInteriorCells) {
    const int lines = 12, cells = 40;
    const auto image = test_image(lines, cells);
    struct Case {
        int rows, cols;
        std::vector<double> coefficients;
        double scale;
    } cases[] = {
        {3, 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16},
        {3, 3, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, 1}, // not symmetric: no mirroring allowed
        {1, 5, {1, 1, 3, 1, 1}, 7},
        {5, 3, {0, 1, 0, 1, 2, 1, 0, 3, 0, 1, 2, 1, 0, 5, 0}, -2.5}, // nor upside down
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " scale " << c.scale);
        auto want = scipy_correlate(c.coefficients, c.rows, c.cols, image);
        ASSERT_EQ(want.size(), static_cast<size_t>(lines));
        Chain chain(CellType_IEEE8ByteReal, image_lines(image));
        Kernel k = make_kernel(Kernel_Convolution, c.rows, c.cols, c.coefficients, c.scale);
        chain.context()->out_cells = cells;
        setup_kernelnode(chain.slot(), chain.context(), nullptr, &k);
        chain.finish(cells);
        const int hr = c.rows / 2, hc = c.cols / 2;
        for (int j = 0; j + c.rows <= lines; ++j) {
            auto [got, segs] = chain.next();
            EXPECT_EQ(segs, (Segs{{hc, cells - 1 - hc}})) << j;
            for (int x = hc; x < cells - hc; ++x)
                EXPECT_NEAR(got[x], want[j + hr][x] / c.scale,
                            1e-12 * std::max(1.0, std::fabs(want[j + hr][x])))
                    << j << "," << x;
        }
    }
}

// A threshold kernel keeps a cell that differs from its filtered value by the threshold or more
// and takes the filtered value otherwise; the filtered values are scipy's.
TEST(KernelNode, ThresholdAgreesWithScipyOnInteriorCells) {
    const int lines = 10, cells = 40;
    const auto image = test_image(lines, cells);
    std::vector<double> coefficients = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    const double scale = 16, limit = 6;
    const auto filtered = scipy_correlate(coefficients, 3, 3, image);
    ASSERT_EQ(filtered.size(), static_cast<size_t>(lines));
    Chain chain(CellType_IEEE8ByteReal, image_lines(image));
    Kernel k = make_kernel(Kernel_Threshold, 3, 3, coefficients, scale, limit);
    chain.context()->out_cells = cells;
    setup_kernelnode(chain.slot(), chain.context(), nullptr, &k);
    chain.finish(cells);
    int kept = 0, smoothed = 0;
    for (int j = 0; j + 3 <= lines; ++j) {
        auto [got, segs] = chain.next();
        EXPECT_EQ(segs, (Segs{{1, cells - 2}})) << j;
        for (int x = 1; x < cells - 1; ++x) {
            const double cell = image[j + 1][x], f = filtered[j + 1][x] / scale;
            const double distance = std::fabs(cell - f);
            if (std::fabs(distance - limit) < 1e-9)
                continue; // too close to the threshold to call
            const double want = distance >= limit ? cell : f;
            (distance >= limit ? kept : smoothed) += 1;
            EXPECT_NEAR(got[x], want, 1e-12 * std::max(1.0, std::fabs(want))) << j << "," << x;
        }
    }
    // Both outcomes occur in the image.
    EXPECT_GT(kept, 20);
    EXPECT_GT(smoothed, 20);
}

TEST(KernelNode, ThresholdKeepsCellsThatDifferByTheThresholdOrMore) {
    // A spike of 100 in a field of 10: the mean of its window is 20, 80 away from it (kept), and
    // 10 away from its neighbours (kept too, being not less than the threshold); farther cells
    // see means of 10, no different from themselves.
    std::vector<std::vector<double>> image(5, std::vector<double>(7, 10.0));
    image[2][3] = 100.0;
    std::vector<double> ones(9, 1.0);
    Kernel k = make_kernel(Kernel_Threshold, 3, 3, ones, 9.0, 10.0);
    Chain chain(CellType_IEEE8ByteReal, image_lines(image));
    chain.context()->out_cells = 7;
    setup_kernelnode(chain.slot(), chain.context(), nullptr, &k);
    chain.finish(7);
    chain.next();                      // centre line 1
    auto [line2, segs] = chain.next(); // centre line 2
    EXPECT_EQ(line2[3], 100.0);
    EXPECT_EQ(line2[2], 10.0);
    EXPECT_EQ(line2[4], 10.0);
    // With a threshold of 11 the neighbours take the filtered 20.
    Kernel k11 = make_kernel(Kernel_Threshold, 3, 3, ones, 9.0, 11.0);
    Chain chain11(CellType_IEEE8ByteReal, image_lines(image));
    chain11.context()->out_cells = 7;
    setup_kernelnode(chain11.slot(), chain11.context(), nullptr, &k11);
    chain11.finish(7);
    chain11.next();
    auto [l2, s2] = chain11.next();
    EXPECT_EQ(l2[3], 100.0);
    EXPECT_DOUBLE_EQ(l2[2], 20.0);
    EXPECT_DOUBLE_EQ(l2[1], 10.0);
}

TEST(KernelNode, ValidCellsNeedTheirWholeWindow) {
    std::vector<double> cells(100, 1.0);
    std::vector<double> ones(9, 1.0);
    struct Case {
        std::vector<Segs> input; // segments of the three window lines
        Segs want;
    } cases[] = {
        {{{{0, 99}}, {{0, 99}}, {{0, 99}}}, {{1, 98}}},
        {{{{0, 99}}, {{0, 49}, {51, 99}}, {{0, 99}}}, {{1, 48}, {52, 98}}}, // one null cell
        {{{{0, 99}}, {{0, 99}}, {{10, 20}}}, {{11, 19}}},
        {{{{0, 99}}, {{0, 1}, {3, 99}}, {{0, 99}}}, {{4, 98}}}, // too short to keep
        {{{{0, 99}}, {}, {{0, 99}}}, {}},
    };
    for (const Case &c : cases) {
        std::vector<SourceLine> lines;
        for (const Segs &s : c.input)
            lines.push_back({cells, s});
        Chain chain(CellType_Unsigned8BitInteger, lines);
        Kernel k = make_kernel(Kernel_Convolution, 3, 3, ones, 9.0);
        chain.context()->out_cells = 100;
        setup_kernelnode(chain.slot(), chain.context(), nullptr, &k);
        chain.finish(100);
        auto [got, segs] = chain.next();
        EXPECT_EQ(segs, c.want);
        for (auto [a, b] : segs)
            for (int x = a; x <= b; ++x)
                EXPECT_EQ(got[x], 1.0) << x; // 8-bit input converted to doubles
    }
}

// Convolution and threshold kernels over odd widths, with null cells at the ends of some lines
// and in the middle of others, NaN and infinite cells inside valid runs: every vector path gives
// the plain code's cells, bit for bit, and the same segments.
TEST(KernelNode, KernelsAreTheSameOnEveryPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int type, rows, cols;
        std::vector<double> coefficients;
        double scale, threshold;
    } cases[] = {
        {Kernel_Convolution, 3, 3, {1, 2, 0, -1, 3, 5, 0, -2, 1}, 3, 0},
        {Kernel_Convolution, 1, 5, {0.1, 0.2, 0.4, 0.2, 0.1}, 1, 0},
        {Kernel_Convolution, 5, 3, {0, 1, 0, 1, 2, 1, 0, 3, 0, 1, 2, 1, 0, 5, 0}, -2.5, 0},
        {Kernel_Convolution, 3, 3, {0.3, -1, 2, 1e-300, 7, -0.1, 1, 1, 1}, -0.125, 0},
        {Kernel_Convolution, 3, 1, {1e-300, -3e-300, 2e-301}, 0x1p+60, 0},
        {Kernel_Convolution, 1, 3, {1e300, 2e300, -1e300}, 0x1p-1020, 0},
        {Kernel_Threshold, 3, 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 6},
    };
    for (int width : {1, 3, 5, 7, 8, 9, 11, 12, 13, 17, 33, 34, 35, 40, 71}) {
        std::vector<SourceLine> lines;
        for (int y = 0; y < 9; ++y) {
            SourceLine line;
            for (int x = 0; x < width; ++x)
                line.cells.push_back((x * 7 + y) % 23 == 5 ? nan
                                     : (x + y * 3) % 29 == 8
                                         ? -inf
                                         : std::sin(0.37 * x + 0.11 * y * y) * 50.0 / (1 + x % 3));
            if (y % 3 == 1 && width > 2)
                line.segs = {{1, width - 2}}; // null at both ends
            else if (y % 3 == 2 && width > 4)
                line.segs = {{0, width / 2 - 1}, {width / 2 + 1, width - 1}};
            else
                line.segs = {{0, width - 1}};
            lines.push_back(line);
        }
        for (auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", " << c.rows << "x" << c.cols
                                            << (c.type == Kernel_Threshold ? " threshold" : ""));
            Kernel k = make_kernel(c.type, c.rows, c.cols, c.coefficients, c.scale, c.threshold);
            expect_the_same_on_every_path(
                kernel_on_every_path(CellType_IEEE8ByteReal, lines, k, width, 9 - c.rows + 1));
        }
    }
}

// A convolution under a conversion to 32-bit reals rounds its own cells, and the conversion takes
// itself out: on every path, each valid cell is the kernel's double rounded to a float, with the
// kernel's segments.
TEST(KernelNode, ConvolutionIntoRealsRoundsItsDoubles) {
    const int width = 45;
    std::vector<SourceLine> lines = image_lines(test_image(5, width));
    lines[2].segs = {{0, 19}, {21, width - 1}};
    std::vector<double> coefficients = {0.3, -1, 2, 1e-3, 7, -0.1, 1, 1, 1};
    kestrum_test::for_each_cpu_ceiling([&] {
        Chain doubles(CellType_IEEE8ByteReal, lines), floats(CellType_IEEE8ByteReal, lines);
        Kernel k = make_kernel(Kernel_Convolution, 3, 3, coefficients, 3);
        for (Chain *chain : {&doubles, &floats}) {
            chain->context()->out_cells = width;
            setup_kernelnode(chain->slot(), chain->context(), nullptr, &k);
        }
        setup_tconvnode(floats.slot(), floats.context(), width, CellType_IEEE4ByteReal);
        doubles.finish(width);
        floats.finish(width);
        EXPECT_EQ(floats.sink()->inputs[0].node->kind, FN_KERNEL);
        EXPECT_EQ(floats.sink_cell_type(), CellType_IEEE4ByteReal);
        for (int l = 0; l < 3; ++l) {
            auto [want, want_segs] = doubles.next();
            auto [got, segs] = floats.next();
            EXPECT_EQ(segs, want_segs) << l;
            for (auto [a, b] : segs)
                for (int x = a; x <= b; ++x)
                    EXPECT_EQ(got[size_t(x)], static_cast<float>(want[size_t(x)])) << l << " " << x;
        }
    });
}

// Whole coefficients over lines of 32-bit reals: where every cell of a window is a whole number
// small enough for the sums to stay exact in single precision (up to 2^24 over the sum of the
// coefficients' magnitudes, 1118481 here), the vector path sums them so; beside cells past that
// limit and fractions it sums in doubles. Two windows have every product of the sign that adds
// up: one of cells at the limit, whose sum 2^24 - 1 is exact in single precision, and one just
// past it, whose partial sums are odd numbers past 2^24, which it is not. Windows with a negative
// zero, and the cells left over after groups of 32, are whole too. Every path gives the plain
// code's cells, bit for bit, at every scale.
TEST(KernelNode, WholeCellsGiveThePlainCodesCells) {
    const double limit = 1118481;
    const int width = 71;
    const double signs[3][3] = {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}}; // of the coefficients below
    std::vector<SourceLine> lines;
    const int count = 13;
    for (int y = 0; y < count; ++y) {
        SourceLine line;
        for (int x = 0; x < width; ++x) {
            double v = (x * 37 + y * 11) % 4096 - 2000;
            if (y < 3 && x >= 19 && x <= 21)
                v = signs[y][x - 19] * limit;
            else if (y >= 4 && y < 7 && x >= 49 && x <= 51)
                v = signs[y - 4][x - 49] * (limit + 2);
            else if (x == 60 && y == 8)
                v = 0.1;
            else if (x == 10 && y == 10)
                v = -0.0;
            line.cells.push_back(v);
        }
        line.segs = y == 11 ? Segs{{0, 29}, {31, width - 1}} : Segs{{0, width - 1}};
        lines.push_back(line);
    }
    std::vector<double> coefficients = {1, 2, 0, -1, 3, 5, 0, -2, 1};
    for (double scale : {1.0, 4.0, 3.0, -0.5}) {
        SCOPED_TRACE(scale);
        Kernel k = make_kernel(Kernel_Convolution, 3, 3, coefficients, scale);
        expect_the_same_on_every_path(
            kernel_on_every_path(CellType_IEEE4ByteReal, lines, k, width, count - 3 + 1));
    }
}

TEST(KernelNode, BadKernelsAreRefusedAtSetUp) {
    std::vector<double> ones(9, 1.0);
    struct Case {
        Kernel kernel;
        const char *message;
    } cases[] = {
        {make_kernel(Kernel_Convolution, 3, 3, ones, 0.0), "Kernel scalefactor is zero"},
        {make_kernel(Kernel_Threshold, 3, 3, ones, 1.0, 0.0), "Threshold kernel: threshold = 0.0"},
        {make_kernel(Kernel_Unknown, 3, 3, ones, 1.0), "Unsupported kernel type"},
        {make_kernel(Kernel_User, 3, 3, ones, 1.0), "No object file specified in user kernel."},
        {make_kernel(Kernel_Convolution, 2, 3, ones, 1.0), "rows and columns must be odd"},
    };
    for (Case &c : cases) {
        Chain chain(CellType_IEEE8ByteReal, {{{1, 2, 3}, {{0, 2}}}});
        funcnode *before = *chain.slot();
        setup_kernelnode(chain.slot(), chain.context(), nullptr, &c.kernel);
        EXPECT_EQ(*chain.slot(), before) << c.message;
        EXPECT_EQ(chain.context()->error_count, 1) << c.message;
        EXPECT_NE(std::string(chain.context()->messages).find(c.message), std::string::npos)
            << chain.context()->messages;
    }
}

// A 3 x 3 neighbourhood per output cell: lines of `cells` cells of the plane z = ax + by + c
// (y down the lines).
std::vector<SourceLine> plane(double a, double b, int cells) {
    std::vector<SourceLine> lines;
    for (int y = 0; y < 3; ++y) {
        std::vector<double> row;
        for (int x = 0; x < cells; ++x)
            row.push_back(a * x + b * y + 7.0);
        lines.push_back({row, {{0, cells - 1}}});
    }
    return lines;
}

TEST(ShadeNodes, FlatAndSlopedSurfaces) {
    // Plain shading of a flat surface: the sun's height times 256, at most 255.
    for (double angle : {90.0, 30.0, 10.0}) {
        Stream stream{};
        stream.SunAzimuth = 135.0;
        stream.SunAngle = angle;
        streaminfo layer{};
        layer.stream = &stream;
        layer.work_cells = 5;
        Chain chain(CellType_IEEE8ByteReal, plane(0, 0, 5));
        setup_shadenode(chain.slot(), chain.context(), &layer);
        chain.finish(5);
        auto [got, segs] = chain.next();
        EXPECT_EQ(segs, (Segs{{1, 3}}));
        EXPECT_EQ(chain.sink_cell_type(), CellType_Unsigned8BitInteger);
        const double z = std::sin(angle * kPi / 180.0);
        EXPECT_EQ(got[2], std::floor(std::min(z * 256.0, 255.0))) << angle;
    }
    // A slope facing the sun is lit more than one facing away; one facing away from a low sun
    // is black.
    auto lit = [](double a, double b) {
        Stream stream{};
        stream.SunAzimuth = 90.0; // from the east (+x)
        stream.SunAngle = 20.0;
        streaminfo layer{};
        layer.stream = &stream;
        layer.work_cells = 5;
        Chain chain(CellType_IEEE8ByteReal, plane(a, b, 5));
        setup_shadenode(chain.slot(), chain.context(), &layer);
        chain.finish(5);
        return chain.next().first[2];
    };
    EXPECT_GT(lit(-1.0, 0.0), lit(0.0, 0.0)); // rising to the west faces east
    EXPECT_EQ(lit(10.0, 0.0), 0.0);
}

TEST(ShadeNodes, RealTimeShadingOf16Bits) {
    struct Case {
        double a, b;
    } cases[] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, -3}, {-0.5, 0.25}};
    for (const Case &c : cases) {
        Chain chain(CellType_IEEE8ByteReal, plane(c.a, c.b, 4));
        chain.context()->out_cells = 4;
        setup_rts16node(chain.slot(), chain.context(), nullptr);
        chain.finish(4);
        EXPECT_EQ(chain.sink_cell_type(), CellType_Unsigned16BitInteger);
        auto [got, segs] = chain.next();
        ASSERT_EQ(segs, (Segs{{1, 2}}));
        // The bytes are scaled by 255 / (pi / 2) and 255 / (2 pi) and truncated, so that a flat
        // surface's elevation byte is 254. Independently: the normal of the plane, its azimuth
        // counter-clockwise from east in [0, 2 pi) and its elevation. gx = 2a, and gy = earlier
        // minus later line = -2b.
        const double gx = 2 * c.a, gy = -2 * c.b, h = std::sqrt(gx * gx + gy * gy + 9);
        double az = (gx == 0 && gy == 0) ? 0 : std::atan2(-gy / h, -gx / h);
        if (az < 0)
            az += 2 * kPi;
        const double el = std::asin(3 / h);
        const unsigned el_byte = static_cast<unsigned>(el * 162.33804195373324);
        const unsigned az_byte = static_cast<unsigned>(az * 40.58451048843331);
        uint16_t cell = static_cast<uint16_t>(got[1]);
        unsigned char bytes[2];
        std::memcpy(bytes, &cell, 2);
        EXPECT_EQ(bytes[0], el_byte) << c.a << "," << c.b;
        EXPECT_EQ(bytes[1], az_byte) << c.a << "," << c.b;
    }
}

TEST(ShadeNodes, RealTimePaletteSkipsReservedEntries) {
    // Without reserved entries: 8 elevation levels of 32 azimuths; a flat surface (azimuth 0,
    // elevation pi/2 by the series) lands on elevation level 5.
    Chain flat(CellType_IEEE8ByteReal, plane(0, 0, 4));
    flat.context()->out_cells = 4;
    setup_rtsnode(flat.slot(), flat.context(), nullptr);
    flat.finish(4);
    EXPECT_EQ(flat.next().first[1], 32 * 5);
    // Reserved entries are never produced.
    Algorithm alg{};
    uint8_t reserved[] = {0, 5, 100, 255};
    alg.reserved_colour_count = 4;
    alg.ReservedColours = reserved;
    std::vector<SourceLine> lines;
    for (int y = 0; y < 3; ++y) {
        std::vector<double> row;
        for (int x = 0; x < 400; ++x)
            row.push_back(std::sin(x * 0.7 + y) * (x % 17) + std::cos(x * 0.13 * y) * (x % 5));
        lines.push_back({row, {{0, 399}}});
    }
    Chain chain(CellType_IEEE8ByteReal, lines);
    chain.context()->algorithm = &alg;
    chain.context()->out_cells = 400;
    setup_rtsnode(chain.slot(), chain.context(), nullptr);
    chain.finish(400);
    auto [got, segs] = chain.next();
    for (int x = 1; x < 399; ++x)
        for (uint8_t r : reserved)
            EXPECT_NE(got[x], r) << x;
}

} // namespace
