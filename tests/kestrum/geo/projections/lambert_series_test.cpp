// The meridian arc and the radius series of the series-form Lambert conformal conic, and their
// term-by-term forms, against the series written out from the third flattening.

#include "geo/projections/lambert.h"
#include "projection_case.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using geo_test::kDeg;

constexpr double kA = 6378137.0, kE = 0.0818191910428158; // GRS 80

LambertBlock grs80_block(double lat0) {
    LambertBlock b{};
    b.scale_factor = 0.9996;
    b.centre_lat = lat0;
    b.radius = kA;
    b.eccentricity = kE;
    EXPECT_EQ(gdt_lambert1_init(&b, nullptr), 0);
    return b;
}

// The arc from the equator written out: r0 |lat| 180/pi + u2 sin 2|lat| + u4 sin 4|lat| +
// u6 sin 6|lat|, from the third flattening.
double arc_written_out(double lat) {
    const double r = std::sqrt(1 - kE * kE), h = (1 - r) / (1 + r);
    const double h2 = h * h, h3 = h2 * h, h4 = h3 * h, h5 = h4 * h;
    const double r0 = kA * ((1 - h) + 5.0 / 4 * (h2 - h3) + 81.0 / 64 * (h4 - h5)) * M_PI / 180;
    const double u2 = -3.0 / 2 * kA * (h - h2 + 7.0 / 8 * (h3 - h4) + 55.0 / 64 * h5);
    const double u4 = 15.0 / 16 * kA * (h2 - h3 + 3.0 / 4 * (h4 - h5));
    const double u6 = -35.0 / 48 * kA * (h3 - h4 + 11.0 / 16 * h5);
    const double p = std::fabs(lat);
    return r0 * p * 180 / M_PI + u2 * std::sin(2 * p) + u4 * std::sin(4 * p) + u6 * std::sin(6 * p);
}

TEST(LambertSeries, ArcTermsDecomposeTheArc) {
    const LambertBlock b = grs80_block(46.8 * kDeg);
    for (double deg : {-75.0, -12.5, 0.0, 30.0, 46.8, 89.0}) {
        SCOPED_TRACE(deg);
        const double lat = deg * kDeg;
        double t[5];
        gdt_eqn_s_terms(lat, &b, t);
        // The linear part last, the periodic terms first; the terms are those of |lat|.
        EXPECT_DOUBLE_EQ(t[4], b.r0 * std::fabs(lat) * 180 / M_PI);
        EXPECT_NEAR(t[0] + t[1] + t[2] + t[3] + t[4], arc_written_out(lat), 1e-6);
        EXPECT_NEAR(std::fabs(gdt_eqn_s(lat, &b)), t[0] + t[1] + t[2] + t[3] + t[4], 1e-6);
        double back[5];
        gdt_eqn_s_terms(-lat, &b, back);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(back[i], t[i]) << i;
        EXPECT_EQ(gdt_eqn_s_diff(lat, &b, t), 0.0);
    }
    // Against terms stored at another latitude: the difference of the two arcs.
    double t[5];
    gdt_eqn_s_terms(46.8 * kDeg, &b, t);
    EXPECT_NEAR(gdt_eqn_s_diff(52 * kDeg, &b, t),
                arc_written_out(52 * kDeg) - arc_written_out(46.8 * kDeg), 1e-6);
    EXPECT_NEAR(gdt_eqn_s_diff(-10 * kDeg, &b, t),
                arc_written_out(10 * kDeg) - arc_written_out(46.8 * kDeg), 1e-6);
}

TEST(LambertSeries, RadiusTermsDecomposeTheRadiusSeries) {
    const LambertBlock b = grs80_block(46.8 * kDeg);
    const double k = b.k0;
    for (double s : {-2.2e6, -35000.0, 0.0, 1.0, 480000.0, 3.1e6}) {
        SCOPED_TRACE(s);
        double t[5];
        gdt_eqn_mm_terms(s, k, b.l, t);
        const double want[5] = {k * b.l[0] * std::pow(s, 3), k * b.l[1] * std::pow(s, 4),
                                k * b.l[2] * std::pow(s, 5), k * b.l[3] * std::pow(s, 6), k * s};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(t[i], want[i], 1e-9 * std::fabs(want[i])) << i;
        EXPECT_NEAR(t[0] + t[1] + t[2] + t[3] + t[4], gdt_eqn_mm(s, k, b.l),
                    1e-9 * std::fabs(k * s) + 1e-12);
        EXPECT_EQ(gdt_eqn_mm_diff(s, k, b.l, t), 0.0);
    }
    double t[5];
    gdt_eqn_mm_terms(480000.0, k, b.l, t);
    EXPECT_NEAR(gdt_eqn_mm_diff(-35000.0, k, b.l, t),
                gdt_eqn_mm(-35000.0, k, b.l) - gdt_eqn_mm(480000.0, k, b.l), 1e-6);
}

} // namespace
