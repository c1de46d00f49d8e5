// The text style window's rules without the window: the size shown for a point size, the list
// entry a typed value selects, angles brought into one turn and lines joined for the contents.
#include "annot_text_dialog.h"

#include "kestrum/vector/vector_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// At most two decimals are kept and a second one is dropped when it is zero, so 12.004 shows as
// 12.0 while 12.25 keeps both digits; 7.999 rounds up to 8.0.
TEST(AnnotTextStyle, SizeShownWithOneDecimalAtLeast) {
    const struct {
        double points;
        const char *shown;
    } cases[] = {{12, "12.0"}, {12.5, "12.5"}, {12.25, "12.25"}, {12.004, "12.0"},
                 {0.5, "0.5"}, {100, "100.0"}, {7.999, "8.0"},   {-3, "-3.0"}};
    for (const auto &c : cases)
        EXPECT_EQ(annot_text_size_text(c.points), c.shown) << c.points;
}

// Entry 0 means no match, so a typed angle of 0 has to give entry 1, its own place in the list.
// The match has no rounding tolerance: 12.0001 does not select 12.
TEST(AnnotTextStyle, TypedValueSelectsItsEqualEntryElseTheEmptyOne) {
    const struct {
        const double *values;
        double typed;
        int entry;
    } cases[] = {{annot_text_size_values, 12, 4},    {annot_text_size_values, 13, 0},
                 {annot_text_size_values, 6, 1},     {annot_text_size_values, 72, 11},
                 {annot_text_size_values, 0.001, 0}, {annot_text_size_values, 12.0001, 0},
                 {annot_text_angle_values, 0, 1},    {annot_text_angle_values, 315, 11},
                 {annot_text_angle_values, 330, 0},  {annot_text_angle_values, -30, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(annot_text_entry_of(c.values, c.typed), c.entry) << c.typed;
}

// The range is 0 up to but not including 360, so 360 and 720 both give 0. Negative angles gain
// whole turns: -725 + 3 * 360 = 355. An infinite angle, which has no remainder, gives 0.
TEST(AnnotTextStyle, AnglesAreKeptWithinOneTurn) {
    const struct {
        double in, out;
    } cases[] = {{-30, 330}, {720, 0},    {360, 0},        {0, 0},        {359.5, 359.5},
                 {-360, 0},  {-725, 355}, {1e9 + 30, 310}, {1.0 / 0.0, 0}};
    for (const auto &c : cases)
        EXPECT_NEAR(annot_text_normalised_angle(c.in), c.out, 1e-6) << c.in;
}

// The joined string is heap memory that the caller releases with free, even the empty one returned
// for a null list.
TEST(AnnotTextStyle, LinesJoinWithLineFeeds) {
    using Text = std::unique_ptr<char, decltype(&free)>;
    EXPECT_STREQ(Text(annot_text_join_lines(nullptr), &free).get(), "");
    TextLine a{}, b{}, c{};
    snprintf(a.text, sizeof a.text, "First");
    snprintf(c.text, sizeof c.text, "third");
    // The middle line stays empty and must still add its line feed, hence two in a row; none
    // follows the last line.
    a.next = &b;
    b.next = &c;
    EXPECT_STREQ(Text(annot_text_join_lines(&a), &free).get(), "First\n\nthird");
}
