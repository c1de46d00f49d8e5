#include "kestrum/geo/struct_desc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kR = 6378137.0;

// Spherical Mercator: non-linear in latitude, so the iterations have work to do.
int mercator(void *, double lon, double lat, double *x, double *y) {
    if (std::fabs(lat) >= kPi / 2)
        return 2;
    *x = 500000 + kR * lon;
    *y = kR * std::log(std::tan(kPi / 4 + lat / 2));
    return 0;
}
int linear(void *, double lon, double lat, double *x, double *y) {
    *x = kR * lon;
    *y = kR * lat;
    return 0;
}
int failing(void *, double, double, double *, double *) {
    return 1;
}
int constant(void *, double, double, double *x, double *y) {
    *x = 10;
    *y = 20;
    return 0;
}

using Inverse = int (*)(void *, gdt_forward_func, double, double, double *, double *, double);

TEST(ProjectionInverse, BothMethodsConvergeOnTheForwardSolution) {
    for (Inverse inverse : {gdt_refine_inverse, gdt_newton_inverse}) {
        for (double deg_lat : {-70.0, -12.5, 0.0, 33.0, 81.0}) {
            const double lon = 0.4, lat = deg_lat * kPi / 180;
            double x, y;
            ASSERT_EQ(mercator(nullptr, lon, lat, &x, &y), 0);
            double got_lon = lon - 0.05, got_lat = lat * 0.9; // a projection's first estimate
            ASSERT_EQ(inverse(nullptr, mercator, x, y, &got_lon, &got_lat, 1e-4), 0) << deg_lat;
            EXPECT_NEAR(got_lon, lon, 1e-10) << deg_lat;
            EXPECT_NEAR(got_lat, lat, 1e-10) << deg_lat;
        }
    }
}

TEST(ProjectionInverse, RefinementThatGivesUpReportsIt) {
    double lon = 0.1, lat = 0.2;
    EXPECT_EQ(gdt_refine_inverse(nullptr, failing, 1000, 2000, &lon, &lat, 1e-4), -2);
    EXPECT_EQ(lon, 0.1);
    EXPECT_EQ(lat, 0.2);
    EXPECT_EQ(gdt_refine_inverse(nullptr, constant, 1000, 2000, &lon, &lat, 1e-4), -2);
    EXPECT_EQ(lon, 0.1);
    EXPECT_EQ(lat, 0.2);
}

TEST(ProjectionInverse, NewtonAcceptsSolutionsUpToJustBeyondThePole) {
    // A solution up to 1e-12 beyond the pole is accepted; beyond that it is refused.
    struct Case {
        double lat;
        int status;
    } cases[] = {{kPi / 2 + 0.9e-12, GDT_PROJ_OK},
                 {-kPi / 2 - 0.9e-12, GDT_PROJ_OK},
                 {kPi / 2 + 1.1e-12, GDT_PROJ_NO_CONVERGENCE},
                 {-kPi / 2 - 1.1e-12, GDT_PROJ_NO_CONVERGENCE}};
    for (const Case &c : cases) {
        double lon = 0.1, lat = 0.2;
        EXPECT_EQ(gdt_newton_inverse(nullptr, linear, 0.3 * kR, c.lat * kR, &lon, &lat, 1e-9),
                  c.status)
            << c.lat;
        EXPECT_NEAR(lat, c.status == GDT_PROJ_OK ? c.lat : 0.2, 1e-15) << c.lat;
    }
}

TEST(ProjectionInverse, NewtonFailures) {
    double lon = 0.1, lat = 0.2;
    // The solution lies beyond the pole.
    EXPECT_EQ(gdt_newton_inverse(nullptr, linear, 0.3 * kR, 2.0 * kR, &lon, &lat, 1e-4), -2);
    EXPECT_EQ(lat, 0.2);
    // A forward failure ends the iteration with its status.
    EXPECT_EQ(gdt_newton_inverse(nullptr, failing, 0, 0, &lon, &lat, 1e-4), 1);
    // No slope to follow: the point cannot be reached.
    lon = 0.1;
    lat = 0.2;
    EXPECT_EQ(gdt_newton_inverse(nullptr, constant, 1000, 2000, &lon, &lat, 1e-4), -2);
    EXPECT_EQ(lon, 0.1);
    // The first estimate is clamped to 88 degrees of latitude and 179 of longitude.
    lon = 7;
    lat = 2;
    EXPECT_EQ(gdt_newton_inverse(nullptr, constant, 10, 20, &lon, &lat, 1e-4), 0);
    EXPECT_DOUBLE_EQ(lat, 88 * kPi / 180);
    EXPECT_DOUBLE_EQ(lon, 179 * kPi / 180);
}

} // namespace
