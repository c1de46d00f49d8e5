// The numbers of XYZ text lines: each the double the C library's strtod reads from its text, bit
// for bit, whether the line reader takes it the quick way or hands it to strtod. And whole files:
// shared out among threads, their lines are those the stream's line reader reads, numbered as it
// numbers them, and their grids those of one reader going through them in order.

#include "xyz_lines.h"

#include "classic_run.h"
#include "import_common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using kestrum::imp::find_xyz_extent;
using kestrum::imp::GridImage;
using kestrum::imp::parse_xyz_line;
using kestrum::imp::place_xyz;
using kestrum::imp::set_xyz_reading_threads;
using kestrum::imp::XyzGrid;
using kestrum::imp::XyzLine;
using kestrum::imp::XyzRegistration;
using kestrum::imp::XyzStatus;

uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A line of three numbers read as strtod reads each of them.
void expect_strtod_numbers(const std::string &x, const std::string &y, const std::string &z,
                           const char *separator = " ") {
    const std::string line = x + separator + y + separator + z + "\n";
    SCOPED_TRACE(line);
    double px = 0, py = 0, pz = 0;
    ASSERT_EQ(parse_xyz_line(line.c_str(), &px, &py, &pz), XyzLine::triple);
    EXPECT_EQ(bits_of(px), bits_of(std::strtod(x.c_str(), nullptr)));
    EXPECT_EQ(bits_of(py), bits_of(std::strtod(y.c_str(), nullptr)));
    EXPECT_EQ(bits_of(pz), bits_of(std::strtod(z.c_str(), nullptr)));
}

TEST(XyzLines, NumbersAreThoseOfStrtod) {
    const char *texts[] = {"0",
                           "-0",
                           "-0.0",
                           "+.5",
                           "5.",
                           "0.1",
                           "0.3",
                           "2.675",
                           "4.35",
                           "1000",
                           "-90000",
                           "123456789012345.6",
                           "9007199254740992",
                           "9007199254740993",
                           "0.9007199254740993",
                           "1.0000000000000000001",
                           "0.0000000000000000000000001",
                           "1234567890123456789012345",
                           "1e5",
                           "1E-3",
                           "2.5e+300",
                           "0x1p3",
                           "0X1.8P1",
                           "1e400",
                           "1e-400"};
    for (const char *x : texts)
        for (const char *z : texts)
            if (std::isfinite(std::strtod(x, nullptr))) // a line with an infinite x is refused
                expect_strtod_numbers(x, "-12.25", z);
    // Numbers after other blanks and at the line's end without a newline.
    expect_strtod_numbers("1.5", "2.25", "3.125", "\t");
    expect_strtod_numbers("1.5", "\v 2.25", "\f\r3.125", ",");
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(parse_xyz_line("7.5 8.25 -9.125", &x, &y, &z), XyzLine::triple);
    EXPECT_EQ(z, -9.125);
    // No number where one is wanted, or a line that ends after x or y.
    for (const char *bad : {"1 . 3\n", "1 +", "1 2", "1 - 3\n", "1 2 e\n", "1 inf 3\n"})
        EXPECT_EQ(parse_xyz_line(bad, &x, &y, &z), XyzLine::bad) << bad;
}

// Decimals of every length up to twenty digits, the point anywhere or nowhere, with and without
// a sign and leading zeros.
TEST(XyzLines, RandomDecimalsAreThoseOfStrtod) {
    std::mt19937_64 random(116);
    std::vector<std::string> numbers;
    for (int k = 0; k < 60000; ++k) {
        std::string text;
        switch (random() % 4) {
        case 0:
            text += '-';
            break;
        case 1:
            text += '+';
            break;
        default:
            break;
        }
        const int digits = 1 + static_cast<int>(random() % 20);
        const int point = static_cast<int>(random() % (digits + 2)) - 1; // -1: none
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += static_cast<char>('0' + (d == 0 && random() % 3 == 0 ? 0 : random() % 10));
        }
        if (point == digits)
            text += '.';
        numbers.push_back(text);
    }
    for (size_t k = 0; k + 2 < numbers.size(); k += 3)
        expect_strtod_numbers(numbers[k], numbers[k + 1], numbers[k + 2]);
}

// A text in a file of its own (the reader maps it) or in memory (the reader reads the stream).
struct Input {
    std::unique_ptr<FILE, int (*)(FILE *)> file{nullptr, std::fclose};
    Input(const std::string &text, bool mapped) {
        if (mapped) {
            file.reset(std::tmpfile());
            std::fwrite(text.data(), 1, text.size(), file.get());
            std::fflush(file.get());
            std::rewind(file.get());
        } else {
            file.reset(fmemopen(const_cast<char *>(text.data()), text.size(), "r"));
        }
    }
    FILE *get() const { return file.get(); }
};

// The stream's line reader through the text: the number of its first bad line (0 for none) and
// the extremes of its triples' coordinates and the values next to them.
struct ByStream {
    int64_t bad = 0;
    double x_min = DBL_MAX, x_max = -DBL_MAX, y_min = DBL_MAX, y_max = -DBL_MAX;
    double x_next = DBL_MAX, x_before = -DBL_MAX, y_next = DBL_MAX, y_before = -DBL_MAX;
};
ByStream by_stream(const std::string &text) {
    std::vector<std::pair<double, double>> coords;
    ByStream r;
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    char line[513];
    int64_t number = 0;
    while (kestrum::imp::read_text_line(in, line, sizeof line)) {
        ++number;
        double x, y, z;
        const XyzLine kind = parse_xyz_line(line, &x, &y, &z);
        if (kind == XyzLine::bad) {
            r.bad = number;
            break;
        }
        if (kind == XyzLine::triple)
            coords.emplace_back(x, y);
    }
    std::fclose(in);
    for (auto [x, y] : coords) {
        r.x_min = std::min(r.x_min, x);
        r.x_max = std::max(r.x_max, x);
        r.y_min = std::min(r.y_min, y);
        r.y_max = std::max(r.y_max, y);
    }
    for (auto [x, y] : coords) {
        if (x > r.x_min)
            r.x_next = std::min(r.x_next, x);
        if (x < r.x_max)
            r.x_before = std::max(r.x_before, x);
        if (y > r.y_min)
            r.y_next = std::min(r.y_next, y);
        if (y < r.y_max)
            r.y_before = std::max(r.y_before, y);
    }
    return r;
}

// What the reader made of a text: the extent's status and grid, then the placing's result, its
// registration and the image's bytes.
struct Reading {
    XyzStatus status;
    XyzGrid grid;
    bool placed = false;
    XyzRegistration reg;
    std::vector<unsigned char> image;
};
Reading read_grid(const std::string &text, unsigned threads, bool mapped, bool helava = false,
                  bool keep = true) {
    set_xyz_reading_threads(threads);
    Reading r;
    Input in(text, mapped);
    r.status = find_xyz_extent(in.get(), &r.grid);
    if (r.status == XyzStatus::ok) {
        if (!keep)
            r.grid.triples.reset();
        GridImage image;
        const float fill = -1;
        // Two lines and cells of the grid outside the window.
        if (image.allocate(r.grid.lines - 2, r.grid.cells - 2, 4, &fill)) {
            r.placed = place_xyz(in.get(), &r.grid, helava, 1, 1, &image, &r.reg, nullptr);
            for (int32_t l = 0; l < image.lines(); ++l)
                r.image.insert(r.image.end(), image.line(l), image.line(l) + 4 * image.cells());
        }
    }
    set_xyz_reading_threads(0);
    return r;
}

void expect_same(const Reading &a, const Reading &b) {
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.grid.bad_line, b.grid.bad_line);
    EXPECT_EQ(bits_of(a.grid.x_min), bits_of(b.grid.x_min));
    EXPECT_EQ(bits_of(a.grid.x_max), bits_of(b.grid.x_max));
    EXPECT_EQ(bits_of(a.grid.y_min), bits_of(b.grid.y_min));
    EXPECT_EQ(bits_of(a.grid.y_max), bits_of(b.grid.y_max));
    EXPECT_EQ(bits_of(a.grid.dx), bits_of(b.grid.dx));
    EXPECT_EQ(bits_of(a.grid.dy), bits_of(b.grid.dy));
    EXPECT_EQ(a.grid.lines, b.grid.lines);
    EXPECT_EQ(a.grid.cells, b.grid.cells);
    EXPECT_EQ(a.placed, b.placed);
    EXPECT_EQ(a.reg.found, b.reg.found);
    EXPECT_EQ(a.reg.x, b.reg.x);
    EXPECT_EQ(a.reg.y, b.reg.y);
    EXPECT_EQ(a.reg.line, b.reg.line);
    EXPECT_EQ(a.reg.cell, b.reg.cell);
    EXPECT_TRUE(a.image == b.image);
}

// A 40 x 30 grid (x from 100 by 2.5, y from -30 by 0.5) whose cells each come twice with
// different values, in the order `order` gives ("rows", "columns" or "random"), among lines the
// reader passes over or reads as it reads them from a stream: comments, blank lines, lines
// longer than 512 characters, carriage returns, numbers written with signs and exponents, and
// NUL characters, after which the stream's reader passes over the next line too.
std::string grid_text(const std::string &order, std::mt19937_64 &random) {
    std::vector<std::pair<int, int>> cells;
    for (int l = 0; l < 30; ++l)
        for (int c = 0; c < 40; ++c)
            cells.emplace_back(l, c);
    if (order == "columns")
        std::stable_sort(cells.begin(), cells.end(),
                         [](auto a, auto b) { return a.second < b.second; });
    if (order == "random")
        std::shuffle(cells.begin(), cells.end(), random);
    std::string text;
    for (int round = 0; round < 2; ++round)
        for (auto [l, c] : cells) {
            char number[160];
            const double x = 100 + 2.5 * c, y = -30 + 0.5 * l;
            switch (random() % 40) {
            case 0:
                text += "# a comment\n";
                break;
            case 1:
                text += "\n   \t\n";
                break;
            case 2:
                text += std::string(600, ' ') + "1 2 3\n"; // passed over: the rest of a long line
                break;
            case 3:
                text += std::string(500, ' ') + "100 -30 12345678\n"; // cut at 512: z 1234
                break;
            case 4:
                text += std::string("100 -30 7\0", 10) + "junk\n1 2\n"; // "1 2" passed over
                break;
            case 5:
                text += std::string("a\0", 2) + "\n1 2\n";
                break;
            default:
                break;
            }
            const int style = static_cast<int>(random() % 6);
            const double z = round * 1000 + l * 40 + c + 0.25;
            if (style == 0)
                std::snprintf(number, sizeof number, "+%.17g,%.6e,%a\r\n", x, y, z);
            else if (style == 1)
                std::snprintf(number, sizeof number, "\t%.3f\t%.3f\t%.2f extra words\n", x, y, z);
            else
                std::snprintf(number, sizeof number, "%g %g %.2f\n", x, y, z);
            text += number;
        }
    text.pop_back(); // the last line without its newline
    return text;
}

TEST(XyzLines, PiecesReadAsOneReader) {
    std::mt19937_64 random(7);
    for (const char *order : {"rows", "columns", "random"}) {
        SCOPED_TRACE(order);
        const std::string text = grid_text(order, random);
        const ByStream expected = by_stream(text);
        ASSERT_EQ(expected.bad, 0);
        const Reading one = read_grid(text, 1, true);
        ASSERT_EQ(one.status, XyzStatus::ok);
        EXPECT_EQ(one.grid.x_min, expected.x_min);
        EXPECT_EQ(one.grid.x_max, expected.x_max);
        EXPECT_EQ(one.grid.y_min, expected.y_min);
        EXPECT_EQ(one.grid.y_max, expected.y_max);
        EXPECT_EQ(one.grid.dx, expected.x_next - expected.x_min);
        EXPECT_EQ(one.grid.dy, expected.y_next - expected.y_min);
        EXPECT_EQ(one.grid.cells, 40);
        EXPECT_EQ(one.grid.lines, 30);
        ASSERT_TRUE(one.placed);
        // The second round's values, the last in each cell; the grid's top line is the north.
        float value;
        std::memcpy(&value, &one.image[4 * (0 * 38 + 0)], 4);
        EXPECT_EQ(value, 1000 + 28 * 40 + 1 + 0.25);
        std::memcpy(&value, &one.image[4 * (27 * 38 + 37)], 4);
        EXPECT_EQ(value, 1000 + 1 * 40 + 38 + 0.25);
        for (bool mapped : {true, false})
            for (unsigned threads : {2u, 3u, 5u, 8u, 13u, 64u}) {
                SCOPED_TRACE(std::to_string(threads) + (mapped ? " threads, mapped" : " threads"));
                expect_same(read_grid(text, threads, mapped), one);
                // Placed from the file again, as the Helava program places them.
                expect_same(read_grid(text, threads, mapped, true, false),
                            read_grid(text, 1, mapped, true, false));
            }
    }
}

// The first bad line of a file by the number the stream's line reader gives it, wherever the
// pieces begin; a file of good lines whose grid place_xyz finds a bad line in.
TEST(XyzLines, FirstBadLineWhereverThePiecesBegin) {
    std::mt19937_64 random(11);
    const std::string good = grid_text("rows", random) + "\n";
    std::vector<size_t> starts{0};
    for (size_t k = 0; k + 1 < good.size(); ++k)
        if (good[k] == '\n')
            starts.push_back(k + 1);
    for (int trial = 0; trial < 12; ++trial) {
        std::string text = good;
        const size_t at = starts[random() % starts.size()];
        text.insert(at, trial % 2 ? "5 6 7 8\n1 +\n2 2 2\n" : "1 inf 2\n");
        text.insert(std::min(text.size(), at + 200 + random() % 2000), "1 2\n");
        const ByStream expected = by_stream(text);
        ASSERT_GT(expected.bad, 0);
        for (unsigned threads : {1u, 2u, 4u, 7u, 16u}) {
            SCOPED_TRACE(std::to_string(trial) + ": " + std::to_string(threads) + " threads");
            const Reading r = read_grid(text, threads, true);
            EXPECT_EQ(r.status, XyzStatus::bad_line);
            EXPECT_EQ(r.grid.bad_line, expected.bad);
            // The grid of the good lines, placed from this file.
            set_xyz_reading_threads(threads);
            Reading g = read_grid(good, threads, true);
            Input in(text, true);
            GridImage image;
            const float zero = 0;
            ASSERT_TRUE(image.allocate(g.grid.lines, g.grid.cells, 4, &zero));
            g.grid.triples.reset();
            set_xyz_reading_threads(threads);
            EXPECT_FALSE(place_xyz(in.get(), &g.grid, false, 0, 0, &image, &g.reg, nullptr));
            set_xyz_reading_threads(0);
            EXPECT_EQ(g.grid.bad_line, expected.bad);
        }
    }
}

} // namespace
