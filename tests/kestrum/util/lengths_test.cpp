#include "kestrum/util/lengths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Lengths, TextToMetres) {
    struct Case {
        const char *text;
        double metres;
    } cases[] = {
        {"5km", 5000},    {"5 Km", 5000},      {"5", 0},
        {"5 m", 5},       {"2.5MM", 0.0025},   {"1e3um", 1e-3},
        {"-4 nm", -4e-9}, {"7pm", 7e-12},      {"3 fm", 3e-15},
        {"5 miles", 0},   {"x m", 0},          {"", 0},
        {"9 Unknown", 0}, {"5 kilometers", 0}, {"  12.5   m", 12.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(str_to_len(c.text), c.metres) << c.text;
    EXPECT_EQ(str_to_len(nullptr), 0);
    // A unit word longer than 10 characters is read only in part, so it matches nothing.
    EXPECT_EQ(str_to_len("1 mmmmmmmmmmmm"), 0);
}

TEST(Lengths, MetresToText) {
    struct Case {
        double metres;
        int width;
        const char *text;
    } cases[] = {
        {1500, 9, "1.500Km"},
        {0.25, 9, "250.000mm"},
        {-2, 9, "-2.000m"},
        {0, 9, "0.0"},
        {1, 9, "1.000m"},
        {0.999999, 9, "999.999mm"},
        {123456789, 9, "123456.78Km"},  // cut to the width
        {12345678900, 9, "12345678Km"}, // a cut ending on the point loses the point too
        {1500, 3, "1.5Km"},
        {15000, 2, "15Km"}, // the width is at least 3; "15." would end on the point
        {3e-15, 9, "3.000fm"},
        {1e-20, 9, "0.000fm"}, // below every unit: femtometres
        {2e-7, 9, "200.000nm"},
        {-5e-12, 9, "-5.000pm"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(generic_len_to_str(c.metres, c.width), c.text) << c.metres << " " << c.width;
    EXPECT_STREQ(len_to_str(1500), "1.500Km");
    // The largest doubles still fit the buffer.
    std::string huge = generic_len_to_str(1.7e308, 400);
    EXPECT_EQ(huge.size(), 306u + 4 + 2) << huge; // 1.7e305 Km has 306 digits
    EXPECT_EQ(huge.substr(huge.size() - 6), ".000Km");
}

} // namespace
