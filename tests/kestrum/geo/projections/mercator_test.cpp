// Mercator, Miller cylindrical and plate carree against PROJ and their own inverse.

#include "geo/projections/mercator.h"
#include "proj_tools.h"

#include "kestrum/geo/struct_desc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kestrum_test::Point3;

// Checks three cylindrical projections by projecting a grid of points with the library and with
// PROJ, then pins the edge cases by hand. Each test fills a block in field order and runs its init
// function, which has to succeed before the block is passed to the forward and backward functions.
// Blocks take angles in radians, while the PROJ strings and the grid points are in degrees, so the
// same case values are multiplied by deg on one side only.
constexpr double deg = M_PI / 180.0;
constexpr double wgs84_a = 6378137.0;
constexpr double wgs84_es = 0.00669437999014;
constexpr double sphere_r = 6371000.0;

// The grid is centred on lon0 and has 13 rows by 13 columns. Longitudes are not wrapped: lon0 =
// 110 gives values up to 288.6, so points past the date line are covered too. max_lat has to be
// positive, since a zero step would never end the loop.
std::vector<Point3> world_points(double lon0, double max_lat) {
    std::vector<Point3> pts;
    // The 1e-9 slack keeps the last row when max_lat / 6 is inexact, as with 89.
    for (double lat = -max_lat; lat <= max_lat + 1e-9; lat += max_lat / 6)
        for (double dl = -179; dl <= 179; dl += 29.8)
            pts.push_back({lon0 + dl, lat, 0});
    return pts;
}

TEST(MercatorTest, MercatorMatchesProj) {
    struct Case {
        double fe, fn, k0, lon0;
    };
    const Case cases[] = {{0, 0, 1, 0}, {500000, 200000, 0.9997, 110}, {-1000, 0, 0.99, -60}};
    for (const Case &c : cases) {
        MercatorBlock b{c.fe, c.fn, c.k0, c.lon0 * deg, wgs84_a, std::sqrt(wgs84_es), 0, {}};
        ASSERT_EQ(gdt_mercator_init(&b, nullptr), 0);
        // The cut is half a turn west of the central meridian and is not wrapped: lon0 = -60 gives
        // -240 degrees.
        EXPECT_DOUBLE_EQ(b.long_cut, c.lon0 * deg - M_PI);
        char ell[64], proj[256];
        // Seventeen significant digits carry the double through text unchanged, so PROJ works on
        // the same ellipsoid as the block.
        std::snprintf(ell, sizeof ell, "+a=%.3f +es=%.17g", wgs84_a, wgs84_es);
        std::snprintf(proj, sizeof proj, "+proj=merc +x_0=%.3f +y_0=%.3f +k_0=%.6f +lon_0=%.6f %s",
                      c.fe, c.fn, c.k0, c.lon0, ell);
        SCOPED_TRACE(proj);
        // The grid stops at 84 degrees because the Mercator northing grows without bound towards
        // the poles.
        kestrum_test::compare_with_proj(&b, gdt_mercator_forward, gdt_mercator_backward,
                                        std::string("+proj=longlat ") + ell, proj, wgs84_a,
                                        world_points(c.lon0, 84));
    }
}

TEST(MercatorTest, MercatorPoles) {
    MercatorBlock b{0, 0, 1, 0, wgs84_a, std::sqrt(wgs84_es), 0, {}};
    ASSERT_EQ(gdt_mercator_init(&b, nullptr), 0);
    // Within 1e-10 of a pole the point projects to infinity; just outside it is finite.
    struct Case {
        double lat;
        int status;
    } cases[] = {{M_PI_2, GDT_PROJ_INFINITE},           {-M_PI_2, GDT_PROJ_INFINITE},
                 {M_PI_2 - 0.9e-10, GDT_PROJ_INFINITE}, {-M_PI_2 + 0.9e-10, GDT_PROJ_INFINITE},
                 {M_PI_2 - 1.1e-10, GDT_PROJ_OK},       {-M_PI_2 + 1.1e-10, GDT_PROJ_OK},
                 {89.9999 * deg, GDT_PROJ_OK}};
    for (const Case &c : cases) {
        // The 7s are markers: a refused point must leave both outputs as they were.
        double x = 7, y = 7;
        EXPECT_EQ(gdt_mercator_forward(&b, 0.1, c.lat, &x, &y), c.status) << c.lat;
        if (c.status == GDT_PROJ_OK) {
            EXPECT_TRUE(std::isfinite(y)) << c.lat;
            EXPECT_EQ(y > 0, c.lat > 0) << c.lat;
        } else {
            EXPECT_EQ(x, 7);
            EXPECT_EQ(y, 7);
        }
    }
}

TEST(MercatorTest, MillerMatchesProjAndIgnoresFalseOrigin) {
    for (double lon0 : {0.0, 135.0, -75.0}) {
        // The block gets a non-zero eccentricity while PROJ gets a plain sphere, so agreement also
        // shows that the eccentricity has no effect on the result.
        MillerBlock b{0, 0, lon0 * deg, sphere_r, 0.0818, 0};
        ASSERT_EQ(gdt_millercy_init(&b, nullptr), 0);
        char sph[32], proj[128];
        std::snprintf(sph, sizeof sph, "+R=%.3f", sphere_r);
        std::snprintf(proj, sizeof proj, "+proj=mill +lon_0=%.6f %s", lon0, sph);
        SCOPED_TRACE(proj);
        kestrum_test::compare_with_proj(&b, gdt_millercy_forward, gdt_millercy_backward,
                                        std::string("+proj=longlat ") + sph, proj, sphere_r,
                                        world_points(lon0, 89));
    }
    MillerBlock b{0, 0, 0, sphere_r, 0, 0};
    MillerBlock shifted{123456, -98765, 0, sphere_r, 0, 0};
    ASSERT_EQ(gdt_millercy_init(&b, nullptr), 0);
    ASSERT_EQ(gdt_millercy_init(&shifted, nullptr), 0);
    double x1, y1, x2, y2, x3, y3;
    // 190 and -170 degrees are the same meridian, so both must land at the same x, about -18,903
    // km.
    ASSERT_EQ(gdt_millercy_forward(&b, 190 * deg, 40 * deg, &x1, &y1), 0);
    ASSERT_EQ(gdt_millercy_forward(&b, -170 * deg, 40 * deg, &x2, &y2), 0);
    ASSERT_EQ(gdt_millercy_forward(&shifted, -170 * deg, 40 * deg, &x3, &y3), 0);
    // Wrapping 190 degrees costs some rounding, hence a tolerance here. The next two checks have
    // identical angles and demand exact equality, which holds only if the false origin is never
    // added.
    EXPECT_NEAR(x1, x2, 1e-6);
    EXPECT_EQ(x2, x3);
    EXPECT_EQ(y2, y3);
    double lon, lat;
    // The inverse gives the longitude within half a turn of the central meridian, so the point
    // entered as 190 comes back as -170.
    ASSERT_EQ(gdt_millercy_backward(&b, x1, y1, &lon, &lat), 0);
    EXPECT_NEAR(lon, -170 * deg, 1e-12);
}

TEST(MercatorTest, PlateCarreeMatchesProj) {
    struct Case {
        double fe, fn, lon0, lat1;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1000, -5000, 30, 45}, {0, 250000, -100, -60}};
    for (const Case &c : cases) {
        // The standard parallel scales x by its cosine: -60 halves the east-west distances, and
        // the sign of the parallel makes no difference.
        PlateCarreeBlock b{c.fe, c.fn, c.lon0 * deg, c.lat1 * deg, sphere_r, 0.0818, 0, 0};
        ASSERT_EQ(gdt_placaree_init(&b, nullptr), 0);
        char sph[32], proj[192];
        std::snprintf(sph, sizeof sph, "+R=%.3f", sphere_r);
        std::snprintf(proj, sizeof proj,
                      "+proj=eqc +x_0=%.3f +y_0=%.3f +lon_0=%.6f +lat_ts=%.6f %s", c.fe, c.fn,
                      c.lon0, c.lat1, sph);
        SCOPED_TRACE(proj);
        // The poles can be part of this grid, since y grows linearly with latitude and stays
        // finite there.
        kestrum_test::compare_with_proj(&b, gdt_placaree_forward, gdt_placaree_backward,
                                        std::string("+proj=longlat ") + sph, proj, sphere_r,
                                        world_points(c.lon0, 90));
    }
    // Standard parallel on the equator: the plain equidistant cylindrical.
    PlateCarreeBlock b{0, 0, 0, 0, sphere_r, 0, 0, 0};
    ASSERT_EQ(gdt_placaree_init(&b, nullptr), 0);
    double x, y;
    // Angles in radians times the radius: x is 3,185,500 m and y is -1,592,750 m.
    ASSERT_EQ(gdt_placaree_forward(&b, 0.5, -0.25, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, sphere_r * 0.5);
    EXPECT_DOUBLE_EQ(y, sphere_r * -0.25);
    // A standard parallel within 1e-10 of a pole has no inverse: refused when the record is set
    // up; just outside it is accepted.
    for (double lat1 : {M_PI_2, -M_PI_2, M_PI_2 - 0.9e-10, -M_PI_2 + 0.9e-10}) {
        PlateCarreeBlock polar{0, 0, 0, lat1, sphere_r, 0, 0, 0};
        EXPECT_EQ(gdt_placaree_init(&polar, nullptr), GDT_PROJ_NO_CONVERGENCE) << lat1;
    }
    for (double lat1 : {M_PI_2 - 1.1e-10, -M_PI_2 + 1.1e-10}) {
        // The cosine of this parallel is about 1.1e-10, tiny but not zero, so x can still be
        // divided by it.
        PlateCarreeBlock near_pole{0, 0, 0, lat1, sphere_r, 0, 0, 0};
        EXPECT_EQ(gdt_placaree_init(&near_pole, nullptr), GDT_PROJ_OK) << lat1;
    }
}

} // namespace
