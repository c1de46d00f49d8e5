// Annotation coordinates without a window: the straight view's corners and page corners, the
// identity for a view that cannot be inverted, pulled-in far points, calls that convert nothing,
// and the rotated frames of a state.
#include "annot_state.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct AnnotConvert : ::testing::Test {
    AnnotDataStruct s;
    Algorithm *a = nullptr;
    void SetUp() override {
        ASSERT_EQ(ea_algorithm(&a), 0);
        df_coordspace_noalloc(&a->coordspace);
        a->TopLeftCorner = {1000, 2000, NAN};
        a->BottomRightCorner = {1400, 1700, NAN};
        a->AdjustedBottomRight = {1400, 1700, NAN};
        a->pagesize.PageExtents.TopLeftCorner = {900, 2100, NAN};
        a->pagesize.PageExtents.BottomRightCorner = {1500, 1600, NAN};
        s.algorithm = a;
        s.page_rect = {0, 0, 400, 300};
    }
    void TearDown() override {
        annot_frames_free(&s);
        ef_algorithm(a);
    }
};

TEST_F(AnnotConvert, StraightViewCornersPagesAndFarPoints) {
    struct Case {
        double x, y;
        int to_map, page;
        double want_x, want_y;
        int clamped;
    } cases[] = {
        {0, 0, 1, 0, 1000, 1700, 0},        // bottom-left of what the window shows
        {400, 300, 1, 0, 1400, 2000, 0},    // top-right
        {1000, 1700, 0, 0, 0, 0, 0},        // and back
        {0, 0, 0, 1, -100, -100, 0},        // page bottom-left is (900, 1600)
        {1, 1, 0, 1, 500, 400, 0},          // page top-right is (1500, 2100)
        {0, 0, 1, 1, 1.0 / 6, 0.2, 0},      // canvas origin in page fractions
        {101000, 1700, 0, 0, 16000, 0, 1},  // 100,000 pixels to the right
        {1000, -18300, 0, 0, 0, -16000, 1}, // 20,000 pixels below
    };
    for (const Case &c : cases) {
        s.not_all_shown = 0;
        double x = NAN, y = NAN;
        ASSERT_EQ(annot_point_convert(&s, c.x, c.y, &x, &y, c.to_map, c.page), 0);
        EXPECT_NEAR(x, c.want_x, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.want_y, 1e-9) << c.x << "," << c.y;
        EXPECT_EQ(s.not_all_shown, c.clamped) << c.x << "," << c.y;
    }
    double u = 0, v = 0;
    ASSERT_EQ(annot_page_convert(&s, 1, 1, &u, &v, 0), 0);
    EXPECT_DOUBLE_EQ(u, 1500);
    EXPECT_DOUBLE_EQ(v, 2100);
}

TEST_F(AnnotConvert, NothingIsConvertedWithoutStateAlgorithmOrOutputs) {
    double x = 7, y = 8;
    EXPECT_NE(annot_point_convert(nullptr, 1, 1, &x, &y, 1, 0), 0);
    EXPECT_NE(annot_point_convert(&s, 1, 1, nullptr, &y, 1, 0), 0);
    EXPECT_NE(annot_page_convert(&s, 1, 1, &x, nullptr, 0), 0);
    s.algorithm = nullptr;
    EXPECT_NE(annot_point_convert(&s, 1, 1, &x, &y, 0, 0), 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

TEST_F(AnnotConvert, AViewThatCannotBeInvertedMapsToItself) {
    s.page_rect = {0, 0, 0, 0}; // no canvas: no pixel-to-map, so map-to-pixel is the identity
    double x = 0, y = 0;
    ASSERT_EQ(annot_point_convert(&s, 12, 34, &x, &y, 0, 0), 0);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    // The matrices follow the view: a new displayed corner is taken at the next call.
    s.page_rect = {0, 0, 400, 300};
    a->AdjustedBottomRight = {1800, 1700, NAN};
    ASSERT_EQ(annot_point_convert(&s, 400, 0, &x, &y, 1, 0), 0);
    EXPECT_NEAR(x, 1800, 1e-9);
}

TEST_F(AnnotConvert, AnyRotationUsesFramesThatFollowTheView) {
    a->coordspace.rotation = 1e-12;
    double x = 0, y = 0, px = 0, py = 0;
    ASSERT_EQ(annot_point_convert(&s, 100, 50, &x, &y, 1, 0), 0);
    ASSERT_NE(s.pixel_header, nullptr);
    ASSERT_EQ(annot_point_convert(&s, x, y, &px, &py, 0, 0), 0);
    EXPECT_NEAR(px, 100, 1e-6);
    EXPECT_NEAR(py, 50, 1e-6);
    // A canvas of another size is another frame, and the point moves with it.
    s.page_rect = {0, 0, 200, 150};
    double x2 = 0, y2 = 0;
    ASSERT_EQ(annot_point_convert(&s, 100, 50, &x2, &y2, 1, 0), 0);
    EXPECT_NE(s.pixel_header, nullptr);
    EXPECT_NEAR(x2 - 1000, 2 * (x - 1000), 1e-6);
    // Page fractions in the rotated view: (0, 0) and (1, 1) are the page's corners.
    double u = 0, v = 0;
    ASSERT_EQ(annot_page_convert(&s, 0, 0, &u, &v, 0), 0);
    EXPECT_NEAR(u, 900, 1e-6);
    EXPECT_NEAR(v, 1600, 1e-6);
    ASSERT_EQ(annot_page_convert(&s, 1500, 2100, &u, &v, 1), 0);
    EXPECT_NEAR(u, 1, 1e-9);
    EXPECT_NEAR(v, 1, 1e-9);
}

TEST_F(AnnotConvert, TurnedLatitudeLongitudeFramesAgreeWithTheStraightView) {
    // A view of 0.4 x 0.3 degrees in "GEODETIC" on 400 x 300 pixels, its corners in radians.
    // Turned by a hair the frames of cells convert; they must agree with the straight view.
    constexpr double deg = M_PI / 180;
    ef_coordspace_contents(&a->coordspace);
    CoordSpace ll{const_cast<char *>("WGS84"),
                  const_cast<char *>("GEODETIC"),
                  CoordSys_LL,
                  const_cast<char *>("natural"),
                  0.0,
                  1.0};
    cp_coordspace_noalloc(&a->coordspace, &ll);
    a->TopLeftCorner = {146.5 * deg, -37.2 * deg, NAN};
    a->BottomRightCorner = a->AdjustedBottomRight = {146.9 * deg, -37.5 * deg, NAN};
    a->pagesize.PageExtents.TopLeftCorner = {146.4 * deg, -37.1 * deg, NAN};
    a->pagesize.PageExtents.BottomRightCorner = {147.0 * deg, -37.6 * deg, NAN};
    const double pixels[][2] = {{0, 0}, {400, 300}, {100, 50}, {333, 7}};
    double straight[4][2], fraction[4][2];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(annot_point_convert(&s, pixels[i][0], pixels[i][1], &straight[i][0],
                                      &straight[i][1], 1, 0),
                  0);
        ASSERT_EQ(annot_page_convert(&s, straight[i][0], straight[i][1], &fraction[i][0],
                                     &fraction[i][1], 1),
                  0);
    }
    EXPECT_NEAR(straight[2][0], 146.6 * deg, 1e-12);
    EXPECT_NEAR(straight[2][1], -37.45 * deg, 1e-12);
    a->coordspace.rotation = 1e-12;
    for (int i = 0; i < 4; ++i) {
        double x = 0, y = 0, px = 0, py = 0, u = 0, v = 0;
        ASSERT_EQ(annot_point_convert(&s, pixels[i][0], pixels[i][1], &x, &y, 1, 0), 0);
        EXPECT_NEAR(x, straight[i][0], 1e-9) << i;
        EXPECT_NEAR(y, straight[i][1], 1e-9) << i;
        ASSERT_EQ(annot_point_convert(&s, x, y, &px, &py, 0, 0), 0);
        EXPECT_NEAR(px, pixels[i][0], 1e-4) << i;
        EXPECT_NEAR(py, pixels[i][1], 1e-4) << i;
        ASSERT_EQ(annot_page_convert(&s, x, y, &u, &v, 1), 0);
        EXPECT_NEAR(u, fraction[i][0], 1e-6) << i;
        EXPECT_NEAR(v, fraction[i][1], 1e-6) << i;
    }
}

} // namespace
