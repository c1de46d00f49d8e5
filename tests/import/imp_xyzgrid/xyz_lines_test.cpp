// The numbers of XYZ text lines: each the double the C library's strtod reads from its text, bit
// for bit, whether the line reader takes it the quick way or hands it to strtod.

#include "xyz_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using kestrum::imp::parse_xyz_line;
using kestrum::imp::XyzLine;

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

} // namespace
