// The line approximator of the fast map-to-map mode: where it splits a line, where it
// interpolates, and how it fails.

#include "line_approx.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using ksswarp::LineApproximator;

namespace {

// Transformations of x along a line, y unchanged.
int identity(double *x, double *y, double *, double *xo, double *yo, double *zo) {
    *xo = *x;
    *yo = *y;
    *zo = 0;
    return 0;
}
double bump(double x, double at) {
    return 3.0 * std::max(0.0, 1.0 - std::fabs(x - at) / 2.0);
}
int bent_left(double *x, double *y, double *, double *xo, double *yo, double *zo) {
    *xo = *x + bump(*x, 4.5);
    *yo = *y;
    *zo = 0;
    return 0;
}
int bent_right(double *x, double *y, double *, double *xo, double *yo, double *zo) {
    *xo = *x + bump(*x, 12.5);
    *yo = *y;
    *zo = 0;
    return 0;
}
int fails_beyond_ten(double *x, double *y, double *z, double *xo, double *yo, double *zo) {
    return *x > 10 ? 1 : identity(x, y, z, xo, yo, zo);
}

// A line of 17 cells of 1 from x = 0: cell k's centre is k + 0.5.
LineApproximator line(ksswarp::PointTransform fn, int first = 0, int last = 16) {
    LineApproximator a;
    a.set_geometry(0.0, 100.0, 1.0, 1.0);
    a.approx_set_transform(fn);
    a.approx_set_window(last, first, 3, 2); // pairs in either order
    return a;
}

TEST(KsswarpApproximator, StraightLineNeedsEndsMiddleAndQuarter) {
    LineApproximator a = line(identity);
    double xs[17], ys[17];
    EXPECT_EQ(a.approx_current_line(), 2);
    ASSERT_EQ(a.approx_next_line(xs, ys, 0.0), 0);
    EXPECT_EQ(a.transformations(), 4);
    for (int k = 0; k < 17; ++k)
        EXPECT_DOUBLE_EQ(xs[k], k + 0.5);
    EXPECT_DOUBLE_EQ(ys[5], 100.0 - 2.5);
    ASSERT_EQ(a.approx_next_line(xs, ys, 0.0), 0);
    EXPECT_EQ(a.approx_next_line(xs, ys, 0.0), 1); // no line left: zeros
    EXPECT_EQ(xs[16], 0.0);
}

TEST(KsswarpApproximator, BendInTheLeftHalfIsFoundByTheQuarterCheck) {
    LineApproximator a = line(bent_left);
    double xs[17], ys[17];
    ASSERT_EQ(a.approx_next_line(xs, ys, 0.5), 0);
    EXPECT_DOUBLE_EQ(xs[4], 4.5 + 3.0); // exact where the line was split
    EXPECT_DOUBLE_EQ(xs[12], 12.5);
}

TEST(KsswarpApproximator, BendOnlyInTheRightHalfIsInterpolatedAway) {
    LineApproximator a = line(bent_right);
    double xs[17], ys[17];
    ASSERT_EQ(a.approx_next_line(xs, ys, 0.5), 0);
    EXPECT_DOUBLE_EQ(xs[12], 12.5); // the linear value, not 15.5
    EXPECT_EQ(a.transformations(), 4);
}

TEST(KsswarpApproximator, NarrowBlocksAreExact) {
    double xs[2], ys[2];
    LineApproximator one = line(bent_left, 4, 4);
    ASSERT_EQ(one.approx_next_line(xs, ys, 100.0), 0);
    EXPECT_DOUBLE_EQ(xs[0], 7.5);
    LineApproximator two = line(bent_left, 4, 5);
    ASSERT_EQ(two.approx_next_line(xs, ys, 100.0), 0);
    EXPECT_DOUBLE_EQ(xs[0], 7.5);
    EXPECT_DOUBLE_EQ(xs[1], 5.5 + 1.5);
    EXPECT_EQ(two.transformations(), 2);
}

TEST(KsswarpApproximator, FailuresAndAnApproximatorNotReady) {
    double xs[17], ys[17];
    LineApproximator a = line(fails_beyond_ten);
    EXPECT_EQ(a.approx_next_line(xs, ys, 0.0), -1);
    LineApproximator none;
    EXPECT_EQ(none.approx_next_line(xs, ys, 0.0), -1);
    LineApproximator no_window;
    no_window.approx_set_transform(identity);
    EXPECT_EQ(no_window.approx_next_line(xs, ys, 0.0), -1);
}

// The geodetic library's transformation between two UTM zones, exact and estimated, along the
// lines of a grid of 30 m cells.
const kestrum::geo::SharedTransformation *g_shared = nullptr;
kestrum::geo::LineTerms g_terms;
int exact_point(double *x, double *y, double *z, double *xo, double *yo, double *zo) {
    return kestrum::geo::shared_transform(g_shared, &g_terms, *x, *y, *z, xo, yo, zo);
}
bool estimated_points(const double x[2], double y, double xo[2], double yo[2], double *bound) {
    return kestrum::geo::shared_estimate(g_shared, &g_terms, x, y, xo, yo, bound);
}

// With the estimates the approximator gives the positions it gives without them, to the bit,
// block after block of 64 cells across lines of 10000, with half the exact transformations where
// the lines are straight to well within the tolerance; where it splits lines (zones far apart, a
// tolerance near the estimates' bound) and where the estimates cannot settle a test (a tolerance
// below their bound) as well.
TEST(KsswarpApproximator, EstimatesLeaveEveryPositionAsItIs) {
    struct Case {
        const char *to;
        double origin_x, origin_y, cell, tolerance;
        bool halved;
    };
    const Case cases[] = {{"NUTM56", 180000, 5020000, 30, 1.5, true},
                          {"NUTM56", -1e6, 6e6, 500, 1.5, false},
                          {"NUTM56", -1e6, 6e6, 500, 0.3, false},
                          {"NUTM56", 180000, 5020000, 30, 0.002, false}};
    ksm_mutex_begin(&KSM_GLOBAL_GDT_MUTEX);
    int from = gdt_crelock_coord_sys("WGS84", "NUTM55", "natural");
    ASSERT_GT(from, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.to) + " " + std::to_string(c.tolerance));
        int to = gdt_crelock_coord_sys("WGS84", c.to, "natural");
        ASSERT_GT(to, 0);
        gdt_set_source(&to); // the output's system into the input's
        gdt_set_target(&from);
        int mode = 1;
        gdt_mod_trans_mode(&mode);
        g_shared = kestrum::geo::shared_transformation();
        ASSERT_NE(g_shared, nullptr);
        g_terms = {};
        LineApproximator exact, estimated;
        for (LineApproximator *a : {&exact, &estimated}) {
            a->set_geometry(c.origin_x, c.origin_y, c.cell, c.cell);
            a->approx_set_transform(exact_point);
        }
        estimated.approx_set_estimate(estimated_points);
        double xs[2][64], ys[2][64];
        int blocks = 0, differing = 0;
        for (int l = 0; l < 10000; l += 211)
            for (int c0 = 0; c0 < 10000; c0 += 64 * 7) {
                exact.approx_set_window(c0, c0 + 63, l, l);
                estimated.approx_set_window(c0, c0 + 63, l, l);
                ASSERT_EQ(exact.approx_next_line(xs[0], ys[0], c.tolerance), 0);
                ASSERT_EQ(estimated.approx_next_line(xs[1], ys[1], c.tolerance), 0);
                differing += std::memcmp(xs[0], xs[1], sizeof xs[0]) != 0 ||
                             std::memcmp(ys[0], ys[1], sizeof ys[0]) != 0;
                ++blocks;
            }
        EXPECT_EQ(differing, 0);
        if (c.halved) {
            EXPECT_EQ(exact.transformations(), 4 * blocks);
            EXPECT_EQ(estimated.transformations(), 2 * blocks);
        } else {
            EXPECT_GT(exact.transformations(), 4 * blocks); // lines split
            EXPECT_LE(estimated.transformations(), exact.transformations());
        }
        gdt_delete_coord_sys(&to);
    }
    gdt_delete_coord_sys(&from);
    ksm_mutex_end(&KSM_GLOBAL_GDT_MUTEX);
}

} // namespace
