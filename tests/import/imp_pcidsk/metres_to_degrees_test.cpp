// The metres-to-degrees conversion of a PCIDSK "metres" georeferencing: metres per degree of
// latitude from the table, interpolated every 5 degrees, the sign of the latitude kept.

#include "imp_pcidsk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(PcidskMetresToDegrees, AtTheEquatorOneDegreeIsTheTablesFirstValue) {
    double x = 110567.203125, y = 0, cx = 110567.203125, cy = 110567.203125 / 2;
    kestrum::imp::pcidsk_metres_to_degrees(&x, &y, &cx, &cy);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 0.0);
    EXPECT_DOUBLE_EQ(cx, 1.0);
    EXPECT_DOUBLE_EQ(cy, 0.5);
}

TEST(PcidskMetresToDegrees, SouthernLatitudesMirrorNorthernOnes) {
    for (double metres : {555000.0, 4440000.0, 9990000.0}) {
        double xn = 1000, yn = metres, cxn = 30, cyn = 30;
        double xs = 1000, ys = -metres, cxs = 30, cys = 30;
        kestrum::imp::pcidsk_metres_to_degrees(&xn, &yn, &cxn, &cyn);
        kestrum::imp::pcidsk_metres_to_degrees(&xs, &ys, &cxs, &cys);
        EXPECT_GT(yn, 0);
        EXPECT_DOUBLE_EQ(ys, -yn) << metres;
        EXPECT_DOUBLE_EQ(xs, xn);
        EXPECT_DOUBLE_EQ(cys, cyn);
        // Between 5 and 90 degrees a degree of latitude is longer than at the equator.
        EXPECT_LT(yn, metres / 110567.203125);
    }
}

TEST(PcidskMetresToDegrees, BeyondThePoleTheTableIsNotLeft) {
    double x = 0, y = 1e9, cx = 1, cy = 1;
    kestrum::imp::pcidsk_metres_to_degrees(&x, &y, &cx, &cy);
    EXPECT_TRUE(std::isfinite(y));
}

// A georeferencing whose northing is not a number (a damaged file) picks no row of the table from
// it: the latitude and the easting come out as not a number, the line size still in degrees.
TEST(PcidskMetresToDegrees, ANorthingThatIsNotANumberStaysOne) {
    double x = 1000, y = std::nan(""), cx = 30, cy = 30;
    kestrum::imp::pcidsk_metres_to_degrees(&x, &y, &cx, &cy);
    EXPECT_TRUE(std::isnan(y));
    EXPECT_TRUE(std::isnan(x));
    EXPECT_GT(cy, 0);
    EXPECT_LT(cy, 1);
}

} // namespace
