// What the style and extents dialogs compute without a window: the digits of lengths and areas,
// the eight read-outs of a measure, the width menu's preset entries, the hand-drawn dashes of a
// pen and the brightness that picks the detail items' background.
#include "annot_extent_dialog.h"
#include "annot_line_dialog.h"
#include "annot_pen_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

TEST(AnnotExtentReadout, DigitsFollowTheSizeOfTheValue) {
    const struct {
        double v;
        const char *text;
    } cases[] = {{0.004, "0.0040"},   {0.00004, "0.000040"}, {0.000004, "4e-06"},
                 {0.0004, "0.00040"}, {0.5, "0.50"},         {0.075, "0.075"},
                 {120, "120.00"},     {999.994, "999.99"},   {1234.56, "1234.6"},
                 {250000, "250000"},  {1.5e9, "1.5e+09"},    {0, "0"},
                 {-3, "-3"},          {NAN, "nan"}};
    for (const auto &c : cases)
        EXPECT_EQ(annot_extent_measure_text(c.v), c.text) << c.v;
}

TEST(AnnotExtentReadout, LengthsAndAreasInEightUnits) {
    std::string line[8], square[8];
    annot_extent_measures(120, 0, line);
    const char *line_wanted[8] = {"0.075", "393.71", "0.12", "120.00", "0", "0", "0", "0"};
    annot_extent_measures(80, 400, square);
    const char *square_wanted[8] = {"0.050", "262.48", "0.080",   "80.00",
                                    "0.040", "0.099",  "0.00040", "400.00"};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(line[i], line_wanted[i]) << i;
        EXPECT_EQ(square[i], square_wanted[i]) << i;
    }
}

TEST(AnnotLineStyle, WidthMenuEntryOfAPreset) {
    const std::pair<double, int> cases[] = {{0.5, 1}, {1, 2},          {7.5, 7}, {20, 10}, {6, 0},
                                            {0, 0},   {7.50000001, 7}, {7.6, 0}, {-1, 0}};
    for (const auto &[w, entry] : cases)
        EXPECT_EQ(annot_line_preset_entry(w), entry) << w;
}

TEST(AnnotPenSet, HandDrawnDashes) {
    using Segs = std::vector<std::pair<int, int>>;
    const AnnotPen solid{0, {0, 0, 0, 0, 0, 0}}, dash{2, {4, 2, 0, 0, 0, 0}},
        single{1, {2, 0, 0, 0, 0, 0}}, three{3, {2, 1, 3, 0, 0, 0}}, stuck{1, {0, 0, 0, 0, 0, 0}},
        fraction{2, {0.2f, 0.2f, 0, 0, 0, 0}};
    EXPECT_EQ(annot_pen_hand_segments(solid, 5, 90), (Segs{{5, 90}}));
    // Lengths times 3; the last segment runs past the end.
    EXPECT_EQ(annot_pen_hand_segments(dash, 0, 40), (Segs{{0, 12}, {18, 30}, {36, 48}}));
    EXPECT_EQ(annot_pen_hand_segments(single, 10, 40), (Segs{{10, 16}, {22, 28}, {34, 40}}));
    // Odd counts: a length is drawn at the even places of the pen's own list (6 3 9, again
    // from 6), so two drawn segments meet where the list starts again.
    EXPECT_EQ(annot_pen_hand_segments(three, 0, 40),
              (Segs{{0, 6}, {9, 18}, {18, 24}, {27, 36}, {36, 42}}));
    // A pattern that never advances ends as one line instead of running for ever.
    EXPECT_EQ(annot_pen_hand_segments(stuck, 0, 30), (Segs{{0, 30}}));
    EXPECT_EQ(annot_pen_hand_segments(fraction, 3, 30), (Segs{{3, 30}}));
}

TEST(AnnotPenSet, BrightnessPicksTheBackground) {
    EXPECT_EQ(annot_colour_brightness(200, 200, 0), 177);
    EXPECT_EQ(annot_colour_brightness(0, 0, 128), 14);
    EXPECT_EQ(annot_colour_brightness(255, 255, 255), 255);
    EXPECT_EQ(annot_colour_brightness(0, 0, 0), 0);
    AnnotDataStruct s;
    s.colour[0] = 10, s.colour[1] = 20, s.colour[2] = 30;
    s.style_colour[0] = 1, s.style_colour[1] = -1, s.style_colour[2] = 3;
    int c[3];
    annot_detail_colour(&s, c); // a default channel: the layer colour decides
    EXPECT_EQ(c[0] * 10000 + c[1] * 100 + c[2], 10 * 10000 + 20 * 100 + 30);
    s.style_colour[1] = 2;
    annot_detail_colour(&s, c);
    EXPECT_EQ(c[0] * 10000 + c[1] * 100 + c[2], 10203);
}
