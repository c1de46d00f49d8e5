/*
 * Checks the conversions between decimal degrees and degrees:minutes:seconds text, and the
 * reduction of an angle to one turn. Parsing and formatting are first tested alone against fixed
 * tables, then chained in a round trip. Further cases cover angles too long for the buffer and
 * values that are not finite.
 */
#include "kestrum/util/angles.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string dms(double x, int n) {
    char buf[128];
    d_to_dmsstr_spec(buf, sizeof buf, x, n);
    return buf;
}

TEST(Angles, TextToDegrees) {
    // A minus on any part makes the whole angle negative, even on a zero degree: "-0:30:0" is
    // -0.5. Parts may carry fractions, so "12.5:30" is 12.5 + 0.5 = 13, and text without a number
    // gives 0.
    struct Case {
        const char *text;
        double degrees;
    } cases[] = {
        {"12:30:36", 12.51},
        {"-12:30:36", -12.51},
        {"12:-30:36", -12.51},
        {"12:30:-36", -12.51},
        {"12", 12.0},
        {"12:30", 12.5},
        {"45:30:00", 45.5},
        {"0:0:36.5N", 36.5 / 3600},
        {"", 0.0},
        {"-0:30:0", -0.5},
        {"12.5:30", 13.0},
        {"abc", 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(dmsstr_to_d(c.text), c.degrees, 1e-12) << c.text;
}

TEST(Angles, DegreesToText) {
    // Rounding the seconds carries upward: 59.996 at two decimals becomes 60, which turns 10:59
    // into 11:0:0.0, while three decimals keep it. Trailing zeros are dropped down to one decimal.
    struct Case {
        double degrees;
        int decimals;
        const char *text;
    } cases[] = {
        {12.51, 2, "12:30:36.0"},
        {59.9999999, 2, "60:0:0.0"},
        {-0.5, 2, "-0:30:0.0"},
        {-12.51, 2, "-12:30:36.0"},
        {0.0, 2, "0:0:0.0"},
        {45.5, 9, "45:30:0.0"},
        {1.0 + 1.0 / 3600 * 1.25, 2, "1:0:1.25"},
        {1.0 + 1.0 / 3600 * 1.25, 0, "1:0:1"},
        {10.0 + 59.0 / 60 + 59.996 / 3600, 2, "11:0:0.0"},
        {10.0 + 59.0 / 60 + 59.996 / 3600, 3, "10:59:59.996"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dms(c.degrees, c.decimals), c.text) << c.degrees;
    char buf[64];
    d_to_dmsstr(buf, sizeof buf, 12.51);
    EXPECT_STREQ(buf, "12:30:36.0");
}

// An angle far beyond any real one, as a header or an algorithm may give, is cut to the
// caller's buffer: nothing is written past it.
TEST(Angles, HugeAngleStaysInTheBuffer) {
    for (double x : {1e60, -1e60, 1e308, -1.7976931348623157e308}) {
        struct {
            char text[64];
            char after[8];
        } b;
        // Fills the guard bytes behind the text as well, so a write past the buffer shows up as a
        // changed 'x'.
        std::memset(&b, 'x', sizeof b);
        d_to_dmsstr(b.text, sizeof b.text, x);
        EXPECT_LT(std::strlen(b.text), sizeof b.text) << x;
        EXPECT_EQ(std::string(b.after, sizeof b.after), std::string(sizeof b.after, 'x')) << x;
        // The degrees' leading digits, as many as fit.
        EXPECT_EQ(b.text[0] == '-', x < 0) << x;
        // The buffer has room for 63 characters, sign included, and at least 60 must be digits.
        EXPECT_GE(std::strspn(b.text + (x < 0), "0123456789"), 60u) << b.text;
    }
}

TEST(Angles, RoundTripWithinTheLastDecimal) {
    for (double x = -400.0; x <= 400.0; x += 0.123456789) {
        char buf[64];
        d_to_dmsstr(buf, sizeof buf, x);
        // 1e-11 degrees is 3.6e-8 seconds, so seven decimals of seconds, off by up to 5e-8, would
        // not be enough.
        EXPECT_NEAR(dmsstr_to_d(buf), x, 1e-11) << buf;
    }
}

// Into [0, 360): a turn at a time for ordinary angles, whole turns at once for angles of many.
TEST(Angles, DegreesWithinTurn) {
    // fmod keeps the sign of its first argument, hence the added 360 for -1e20: 1e20 leaves 280,
    // -1e20 leaves -280 and so 80.
    const struct {
        double in, out;
    } cases[] = {{0, 0},
                 {370, 10},
                 {-10, 350},
                 {720, 0},
                 {-3600, 0},
                 {3610.5, 10.5},
                 {1e20, std::fmod(1e20, 360.0)},
                 {-1e20, std::fmod(-1e20, 360.0) + 360}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(degrees_within_turn(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(degrees_within_turn(NAN)));
    EXPECT_TRUE(std::isnan(degrees_within_turn(INFINITY)));
}

} // namespace
