/*
 * Checks the map projection mathematics: guarded inverse functions, latitude series and their
 * inverses, overflow tests and complex arithmetic. Many expected values come from the standard
 * library, from formulas written out in full or from numerical integration. The series helpers
 * work in two steps, a call that fills a coefficient array and calls that read it, and the
 * difference helpers also need the terms stored for a base point.
 */
#include "kestrum/geo/projection_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWgs84E = 0.08181919084262149;
constexpr double kWgs84A = 6378137.0;

// Some arguments outside a function's domain get a number and not NaN: gdt_acosh(-2) is -acosh(2),
// gdt_acosh(0.5) is 0, and gdt_atanh hands back its argument at 1 and -3. With e = 0 the q of 3-12
// is twice the sine, 0.6 for 0.3.
TEST(GeoMath, GuardedFunctionsAndNormalisation) {
    struct Case {
        const char *what;
        double got;
        double want;
    } cases[] = {
        {"normal_pi(3pi)", gdt_normal_pi(3 * kPi), kPi},
        {"normal_pi(-7pi/2)", gdt_normal_pi(-7 * kPi / 2), kPi / 2},
        {"normal_pi(-3pi/2)", gdt_normal_pi(-3 * kPi / 2), kPi / 2},
        {"normal_pi(5)", gdt_normal_pi(5.0), 5.0 - 2 * kPi},
        {"asin(1.00000000001)", gdt_asin(1.00000000001), kPi / 2},
        {"asin(-1.00000000001)", gdt_asin(-1.00000000001), -kPi / 2},
        {"asin(0.5)", gdt_asin(0.5), std::asin(0.5)},
        {"acos(1.00000000001)", gdt_acos(1.00000000001), 0.0},
        {"acos(-1.00000000001)", gdt_acos(-1.00000000001), kPi},
        {"acosh(-2)", gdt_acosh(-2.0), -std::acosh(2.0)},
        {"acosh(2)", gdt_acosh(2.0), std::acosh(2.0)},
        {"acosh(0.5)", gdt_acosh(0.5), 0.0},
        {"atanh(1)", gdt_atanh(1.0), 1.0},
        {"atanh(-3)", gdt_atanh(-3.0), -3.0},
        {"atanh(0.5)", gdt_atanh(0.5), std::atanh(0.5)},
        {"eqn_3_12(e=0)", gdt_snyder_eqn_3_12(0.3, 0.09, 0.0, 0.0), 0.6},
        {"eqn_3_24(e=0)", gdt_snyder_eqn_3_24(0.0), 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-14) << c.what;

    // The tolerances, pinned just inside and just outside: arcsine and arccosine snap within
    // 1e-10 of +-1, and angles up to pi + 1e-14 are kept.
    struct Edge {
        const char *what;
        double got;
        double want; // exact
    } edges[] = {
        {"asin(1 + 0.9e-10)", gdt_asin(1 + 0.9e-10), kPi / 2},
        {"asin(1 - 0.9e-10)", gdt_asin(1 - 0.9e-10), kPi / 2},
        {"asin(-1 + 0.9e-10)", gdt_asin(-1 + 0.9e-10), -kPi / 2},
        {"asin(1 - 1.1e-10)", gdt_asin(1 - 1.1e-10), std::asin(1 - 1.1e-10)},
        {"acos(1 - 0.9e-10)", gdt_acos(1 - 0.9e-10), 0},
        {"acos(-1 + 0.9e-10)", gdt_acos(-1 + 0.9e-10), kPi},
        {"acos(1 - 1.1e-10)", gdt_acos(1 - 1.1e-10), std::acos(1 - 1.1e-10)},
        {"normal_pi(pi + 0.9e-14)", gdt_normal_pi(kPi + 0.9e-14), kPi + 0.9e-14},
        {"normal_pi(-pi - 0.9e-14)", gdt_normal_pi(-kPi - 0.9e-14), -kPi - 0.9e-14},
        {"normal_pi(pi + 1.1e-14)", gdt_normal_pi(kPi + 1.1e-14),
         std::remainder(kPi + 1.1e-14, 2 * kPi)},
    };
    // Compared exactly, because a snapped result must be the constant itself. Unsnapped, asin(1 -
    // 0.9e-10) lies about 1.3e-5 below pi/2, the square root of 1.8e-10.
    for (const Edge &c : edges)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_TRUE(std::isnan(gdt_asin(1 + 1.1e-10)));
    EXPECT_TRUE(std::isnan(gdt_acos(-1 - 1.1e-10)));
    // Past the limit a whole turn comes off, so an angle just above pi lands just above -pi and
    // changes sign.
    EXPECT_LT(gdt_normal_pi(kPi + 1.1e-14), 0);
    // pi itself and angles a rounding step above it are kept as they are.
    EXPECT_EQ(gdt_normal_pi(kPi), kPi);
    EXPECT_EQ(gdt_normal_pi(-kPi), -kPi);
    // This literal exceeds pi by about 9.8e-15, just under the 1e-14 limit.
    EXPECT_EQ(gdt_normal_pi(3.141592653589803), 3.141592653589803);
    EXPECT_TRUE(std::isnan(gdt_asin(1.1)));
    EXPECT_TRUE(std::isnan(gdt_acos(-1.1)));
}

// The series helpers as data: each family prepares its nested coefficients from the plain
// ones, and is checked against the series written out term by term and against its term-wise
// difference. One driver runs them all.
struct SeriesFamily {
    const char *name;
    void (*prepare)(double *coeffs);
    double (*evaluate)(double x, const double *coeffs);
    // Stores what belongs to one base point; diff then needs these terms and the same
    // coefficients, but not the base point itself.
    void (*terms)(double x, const double *coeffs, double *terms);
    double (*diff)(double x, const double *coeffs, const double *terms);
    double (*written_out)(double x); // the same series without nesting
    // Absolute. 3-21 yields distances up to about 9.5e6, where neighbouring doubles are some
    // 1.9e-9 apart, so it is allowed 1e-8 and the others 1e-14.
    double tolerance;
};

const SeriesFamily kSeriesFamilies[] = {
    {"3-35", [](double *c) { gdt_proj_factors_35(0.3, -0.2, 0.7, 0.05, c); }, gdt_snyder_eqn_3_35,
     gdt_snyder_eqn_3_35_terms, gdt_snyder_eqn_3_35_diff,
     [](double x) {
         // These factors repeat the arguments given to prepare, so the two must be changed
         // together; the same holds for 3-37 and 3-39.
         return 0.3 * std::sin(2 * x) - 0.2 * std::sin(4 * x) + 0.7 * std::sin(6 * x) +
                0.05 * std::sin(8 * x);
     },
     1e-14},
    {"3-37", [](double *c) { gdt_proj_factors_37(0.3, -0.2, 0.7, 0.05, c); }, gdt_snyder_eqn_3_37,
     gdt_snyder_eqn_3_37_terms, gdt_snyder_eqn_3_37_diff,
     [](double x) {
         return 0.3 * std::sin(x) - 0.2 * std::sin(3 * x) + 0.7 * std::sin(5 * x) +
                0.05 * std::sin(7 * x);
     },
     1e-14},
    {"3-39", [](double *c) { gdt_proj_factors_39(0.1, 0.3, -0.2, 0.7, 0.05, c); },
     gdt_snyder_eqn_3_39, gdt_snyder_eqn_3_39_terms, gdt_snyder_eqn_3_39_diff,
     [](double x) {
         return 0.1 + 0.3 * std::cos(2 * x) - 0.2 * std::cos(4 * x) + 0.7 * std::cos(6 * x) +
                0.05 * std::cos(8 * x);
     },
     1e-14},
    {"3-18", [](double *c) { gdt_snyder_init_3_18(kWgs84E, c); }, gdt_snyder_eqn_3_18,
     gdt_snyder_eqn_3_18_terms, gdt_snyder_eqn_3_18_diff,
     [](double b) {
         // The powers stop at e^6, and the helper must stop there too: e^8 is about 2e-9, so one
         // more power on either side would break the 1e-14 tolerance.
         const double e2 = kWgs84E * kWgs84E, e4 = e2 * e2, e6 = e4 * e2;
         return b + (e2 / 3 + 31 * e4 / 180 + 517 * e6 / 5040) * std::sin(2 * b) +
                (23 * e4 / 360 + 251 * e6 / 3780) * std::sin(4 * b) +
                (761 * e6 / 45360) * std::sin(6 * b);
     },
     1e-14},
    {"3-21", [](double *c) { gdt_snyder_init_3_21(kWgs84E, kWgs84A, c); }, gdt_snyder_eqn_3_21,
     gdt_snyder_eqn_3_21_terms, gdt_snyder_eqn_3_21_diff,
     [](double p) {
         const double e2 = kWgs84E * kWgs84E, e4 = e2 * e2, e6 = e4 * e2;
         return kWgs84A * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * p -
                           (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * p) +
                           (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * p) -
                           (35 * e6 / 3072) * std::sin(6 * p));
     },
     1e-8},
};

TEST(GeoMath, SeriesFamilies) {
    for (const SeriesFamily &f : kSeriesFamilies) {
        SCOPED_TRACE(f.name);
        // One array serves the families with four coefficients and those with five.
        double c[GDT_SERIES_5] = {};
        f.prepare(c);
        for (double x : {-1.3, -0.4, 0.0, 0.2, 0.9, 1.5})
            EXPECT_NEAR(f.evaluate(x, c), f.written_out(x), f.tolerance) << x;
        // The difference from the terms at x0 is zero there and the plain difference elsewhere.
        const double x0 = 0.61, x1 = 0.7;
        double t[GDT_TERMS_MAX];
        f.terms(x0, c, t);
        EXPECT_EQ(f.diff(x0, c, t), 0.0);
        EXPECT_NEAR(f.diff(x1, c, t), f.evaluate(x1, c) - f.evaluate(x0, c), f.tolerance);
    }
}

TEST(GeoMath, NestingFactorsOfSingleTerms) {
    // One cosine term rewritten as a polynomial in cos 2x: cos 6x = 4c^3 - 3c.
    double c39[5];
    // The constant 1 stays in slot 0, while the factor 1 of cos 6x puts -3 in slot 1 and 4 in slot
    // 3, the powers of cos 2x.
    gdt_proj_factors_39(1, 0, 0, 1, 0, c39);
    const double want39[5] = {1, -3, 0, 4, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c39[i], want39[i]) << i;
    // sin 3x = 3 sin x - 4 sin^3 x.
    double c37[4];
    // Slot i goes with sin x times the i-th power of sin^2 x.
    gdt_proj_factors_37(0, 1, 0, 0, c37);
    const double want37[4] = {3, -4, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c37[i], want37[i]) << i;
}

TEST(GeoMath, MeridianDistanceDifferenceKeepsItsDigits) {
    // The meridian distance of two close latitudes: the term-wise difference keeps the digits
    // that subtracting two distances of some 6700 km would lose.
    double c21[5], t[GDT_TERMS_MAX];
    gdt_snyder_init_3_21(kWgs84E, kWgs84A, c21);
    const double x0 = 0.61, dphi = 1e-9;
    gdt_snyder_eqn_3_21_terms(x0, c21, t);
    // 6.36e6 is about the meridian's radius of curvature at x0, in metres per radian, so the step
    // of 1e-9 is about 6.4 mm on the ground. The one percent allowed covers the rounding of that
    // radius.
    EXPECT_NEAR(gdt_snyder_eqn_3_21_diff(x0 + dphi, c21, t), 6.36e6 * dphi, 0.01 * 6.36e6 * dphi);
}

// Meridian distance by Simpson's rule over M'(phi) = a(1 - e^2) / (1 - e^2 sin^2 phi)^1.5.
double meridian_distance(double phi, double a, double e) {
    // Simpson's rule needs an even number of intervals; the weights then run 1, 4, 2, 4 and so on
    // to 4, 1.
    const int n = 2000;
    // The step takes the sign of phi, so southern latitudes give negative distances, as the series
    // does, and phi = 0 gives 0.
    double e2 = e * e, h = phi / n, sum = 0;
    for (int i = 0; i <= n; ++i) {
        double s = std::sin(i * h);
        double f = a * (1 - e2) / std::pow(1 - e2 * s * s, 1.5);
        sum += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
    }
    return sum * h / 3;
}

TEST(GeoMath, LatitudeSeriesOnTheWgs84Ellipsoid) {
    const double e = kWgs84E, e2 = e * e;
    double c5[4], c18[4], c21[5], c26[4];
    gdt_snyder_init_3_5(e, c5);
    gdt_snyder_init_3_18(e, c18);
    gdt_snyder_init_3_21(e, kWgs84A, c21);
    gdt_snyder_init_3_26(e, c26);
    // The value of q at the pole, about 1.9955 here, is the largest; dividing by it turns q into
    // the sine of the authalic latitude.
    const double qp = gdt_snyder_eqn_3_12(1.0, 1.0, e, e2);
    for (double deg : {-89.0, -60.0, -33.5, -1.0, 0.0, 0.5, 27.0, 45.0, 71.0, 89.5}) {
        const double phi = deg * kPi / 180;
        const double s = std::sin(phi);
        // Conformal latitude (3-1) and its series inverse (3-5).
        double chi = gdt_snyder_eqn_3_1(s, e);
        double want_chi = 2 * std::atan(std::tan(kPi / 4 + phi / 2) *
                                        std::pow((1 - e * s) / (1 + e * s), e / 2)) -
                          kPi / 2;
        EXPECT_NEAR(chi, want_chi, 1e-13) << deg;
        // With these coefficients gdt_snyder_eqn_3_35 returns only the correction, so the angle
        // has to be added. gdt_snyder_eqn_3_18 below returns the whole latitude.
        EXPECT_NEAR(chi + gdt_snyder_eqn_3_35(chi, c5), phi, 1e-10) << deg;
        // Authalic latitude: q (3-12), the series (3-18) and the iteration (3-16) agree.
        double q = gdt_snyder_eqn_3_12(s, s * s, e, e2);
        double beta = std::asin(q / qp);
        // Looser than the 1e-11 asked of the iteration, because the series leaves out terms of
        // order e^8, near 2e-9 times a small factor.
        EXPECT_NEAR(gdt_snyder_eqn_3_18(beta, c18), phi, 1e-9) << deg;
        double iterated = beta;
        // The argument is both the first guess and the result, so it starts as a copy of beta.
        ASSERT_EQ(gdt_snyder_eqn_3_16(&iterated, q, e, e2), 0) << deg;
        EXPECT_NEAR(iterated, phi, 1e-11) << deg;
        // Meridian distance (3-21) and the footpoint latitude (3-26) that inverts it.
        double m = gdt_snyder_eqn_3_21(phi, c21);
        // In metres: the truncated series is off by the order of a times e^8, roughly 0.013.
        EXPECT_NEAR(m, meridian_distance(phi, kWgs84A, e), 0.05) << deg;
        // c21[4] acts as the metres per radian of the series' linear term. The quotient mu is an
        // angle that differs from phi by the periodic terms, which the 3-26 correction puts back.
        double mu = m / c21[4];
        EXPECT_NEAR(mu + gdt_snyder_eqn_3_35(mu, c26), phi, 1e-9) << deg;
    }
}

TEST(GeoMath, AuthalicIterationGivesUpAndKeepsTheGuess) {
    const double e = kWgs84E;
    double phi = 0.3;
    // No latitude has q beyond the pole's value: the iteration cannot converge.
    EXPECT_EQ(gdt_snyder_eqn_3_16(&phi, 2.5, e, e * e), -2);
    // On failure the steps tried are not written back: the caller finds its own guess, to the last
    // bit.
    EXPECT_EQ(phi, 0.3);
}

TEST(GeoMath, OverflowChecks) {
    // Both operands stay finite, half and three quarters of DBL_MAX: with equal signs the sum is
    // 1.25 DBL_MAX and overflows, with opposite signs a quarter remains.
    const double big = DBL_MAX / 2;
    EXPECT_EQ(gdt_check_add(big, big * 1.5), 1);
    EXPECT_EQ(gdt_check_add(big, -big * 1.5), 0);
    EXPECT_EQ(gdt_check_add(-big, -big * 1.5), 1);
    EXPECT_EQ(gdt_check_subtract(big, -big * 1.5), 1);
    EXPECT_EQ(gdt_check_subtract(-big, big * 1.5), 1);
    EXPECT_EQ(gdt_check_subtract(big, big), 0);
    EXPECT_EQ(gdt_check_multiply(1e200, 1e200), 1);
    EXPECT_EQ(gdt_check_multiply(1e200, 0.5), 0);
    EXPECT_EQ(gdt_check_divide(1.0, 0.0), 1);
    // The quotient 1e8 would fit easily, yet the check reports 1: it refuses small divisors as
    // well as true overflow.
    EXPECT_EQ(gdt_check_divide(1.0, 1e-8), 1);
    EXPECT_EQ(gdt_check_divide(1.0, 2.0), 0);
}

TEST(GeoMath, ComplexArithmetic) {
    // The third member is the overflow flag, which each result below must leave at 0.
    gdt_complex a{3, 4, 0}, b{1, -2, 0};
    struct Case {
        const char *what;
        gdt_complex got;
        double re, im;
    } cases[] = {
        {"add", gdt_complex_add(a, b), 4, 2},
        {"subtract", gdt_complex_subtract(a, b), 2, 6},
        {"multiply", gdt_complex_multiply(a, b), 11, -2},
        {"divide", gdt_complex_divide(a, b), -1, 2},
        {"power 2", gdt_complex_power(a, 2), -7, 24},
        {"power 0.5", gdt_complex_power(a, 0.5), 2, 1},
        {"i squared", gdt_complex_power({0, 1, 0}, 2), -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.got.overflow, 0) << c.what;
        EXPECT_NEAR(c.got.re, c.re, 1e-14) << c.what;
        EXPECT_NEAR(c.got.im, c.im, 1e-14) << c.what;
    }
    gdt_complex by_zero = gdt_complex_divide(a, {0, 0, 0});
    EXPECT_EQ(by_zero.overflow, 1);
    EXPECT_EQ(by_zero.re, DBL_MAX);
    EXPECT_EQ(by_zero.im, DBL_MAX);
    gdt_complex huge = gdt_complex_multiply({1e200, 0, 0}, {1e200, 0, 0});
    EXPECT_EQ(huge.overflow, 1);
    // The real part is complete when only the imaginary sum overflows.
    gdt_complex half = gdt_complex_add({1, DBL_MAX / 2 * 1.5, 0}, {2, DBL_MAX / 2 * 1.5, 0});
    // The imaginary parts are 0.75 DBL_MAX each and add up to 1.5 DBL_MAX, so that part becomes
    // DBL_MAX while 1 + 2 stays usable.
    EXPECT_EQ(half.overflow, 1);
    EXPECT_EQ(half.re, 3);
    EXPECT_EQ(half.im, DBL_MAX);
}

} // namespace
