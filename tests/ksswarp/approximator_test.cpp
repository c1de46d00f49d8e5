// The line approximator of the fast map-to-map mode: where it splits a line, where it
// interpolates, and how it fails.

#include "line_approx.h"

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
