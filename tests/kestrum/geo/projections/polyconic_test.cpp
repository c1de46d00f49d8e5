// Regular and modified polyconic projections against PROJ, and their edge cases.

#include "geo/projections/modpol.h"
#include "geo/projections/regpol.h"
#include "proj_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kestrum_test::Point3;

constexpr double deg = M_PI / 180.0;
constexpr double wgs84_a = 6378137.0;
constexpr double wgs84_es = 0.00669437999014;
constexpr double sphere_r = 6371000.0;

RegpolBlock regpol(double fe, double fn, double k0, double lon0, double lat0, double a, double es) {
    RegpolBlock b{};
    b.false_east = fe;
    b.false_north = fn;
    b.scale_factor = k0;
    b.centre_merid = lon0 * deg;
    b.centre_lat = lat0 * deg;
    b.radius = a;
    b.eccentricity = std::sqrt(es);
    EXPECT_EQ(gdt_regpol_init(&b, nullptr), 0);
    EXPECT_DOUBLE_EQ(b.long_cut, lon0 * deg - M_PI);
    return b;
}

std::string ellipsoid(double a, double es) {
    char text[96];
    if (es == 0)
        std::snprintf(text, sizeof text, "+R=%.6f", a);
    else
        std::snprintf(text, sizeof text, "+a=%.6f +es=%.17g", a, es);
    return text;
}

TEST(PolyconicTest, RegularPolyconicMatchesProj) {
    struct Case {
        double fe, fn, k0, lon0, lat0, a, es;
    };
    const Case cases[] = {
        {5000000, 10000000, 1, -54, 0, wgs84_a, wgs84_es}, // Brazil polyconic
        {0, 0, 0.9996, 100, 30, wgs84_a, wgs84_es},
        {1000, -2000, 1, 10, -45, wgs84_a, wgs84_es},
        {0, 0, 1, -20, 25, sphere_r, 0},
        {300, 400, 1.0002, 0, 0, sphere_r, 0},
    };
    for (const Case &c : cases) {
        RegpolBlock b = regpol(c.fe, c.fn, c.k0, c.lon0, c.lat0, c.a, c.es);
        // PROJ's poly has no scale factor; every length of the projection scales with a.
        char proj[256];
        std::snprintf(proj, sizeof proj,
                      "+proj=poly +lat_0=%.6f +lon_0=%.6f +x_0=%.3f +y_0=%.3f %s", c.lat0, c.lon0,
                      c.fe, c.fn, ellipsoid(c.a * c.k0, c.es).c_str());
        SCOPED_TRACE(proj);
        std::vector<Point3> pts;
        // Within 90 degrees of the origin's latitude: beyond that the meridian-distance series
        // drifts from PROJ's exact arc by a millimetre.
        for (double lat = std::max(-80.0, c.lat0 - 90); lat <= std::min(80.0, c.lat0 + 90);
             lat += 10)
            for (double dl = -30; dl <= 30; dl += 7.5)
                pts.push_back({c.lon0 + dl, lat, 0});
        pts.push_back({c.lon0 + 20, 0, 0});
        kestrum_test::compare_with_proj(&b, gdt_regpol_forward, gdt_regpol_backward,
                                        "+proj=longlat " + ellipsoid(c.a, c.es), proj, c.a * c.k0,
                                        pts);
    }
}

TEST(PolyconicTest, RegularPolyconicEdges) {
    RegpolBlock b = regpol(1000, 2000, 0.9996, 10, 30, wgs84_a, wgs84_es);
    double x, y, lon, lat, lat_out;
    // The equator: a straight line through the false origin's meridian.
    ASSERT_EQ(gdt_regpol_forward(&b, 25 * deg, 0, &x, &y), 0);
    EXPECT_NEAR(x, 1000 + 0.9996 * wgs84_a * 15 * deg, 1e-6);
    EXPECT_NEAR(y, 2000 - 0.9996 * b.m0, 1e-6);
    ASSERT_EQ(gdt_regpol_backward(&b, x, y, &lon, &lat), 0);
    EXPECT_EQ(lat, 0.0);
    EXPECT_NEAR(lon, 25 * deg, 1e-12);
    // The backward inverts the forward up to 80 degrees from the central meridian.
    for (double lat = -88; lat <= 88; lat += 8)
        for (double dl = -80; dl <= 80; dl += 10) {
            ASSERT_EQ(gdt_regpol_forward(&b, (10 + dl) * deg, lat * deg, &x, &y), 0);
            ASSERT_EQ(gdt_regpol_backward(&b, x, y, &lon, &lat_out), 0) << lat << " " << dl;
            EXPECT_NEAR(lat_out, lat * deg, 1e-9);
            EXPECT_NEAR(lon, (10 + dl) * deg, 1e-9);
        }
    // Far beyond it, the first estimate lies beyond the south pole; the latitude the series
    // settles on does not reproduce the point, and the backward says so.
    ASSERT_EQ(gdt_regpol_forward(&b, 130 * deg, -80 * deg, &x, &y), 0);
    EXPECT_LT((b.m0 + (y - 2000) / 0.9996) / wgs84_a, -M_PI_2);
    lon = lat_out = 7;
    EXPECT_EQ(gdt_regpol_backward(&b, x, y, &lon, &lat_out), 1);
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat_out, 7);
    // No scale: the backward would divide by zero.
    RegpolBlock flat{};
    flat.radius = wgs84_a;
    EXPECT_EQ(gdt_regpol_init(&flat, nullptr), -2);
}

TEST(PolyconicTest, MeridianDerivative) {
    // M'(phi)/a against a central difference of the meridian distance.
    double meridian[GDT_SERIES_5], derivative[GDT_SERIES_5];
    const double e = std::sqrt(wgs84_es);
    gdt_snyder_init_3_21(e, 1.0, meridian);
    gdt_snyder_init_18_17(e, derivative);
    for (double phi : {-1.5, -0.7, 0.0, 0.3, 1.2}) {
        const double h = 1e-6;
        const double numeric =
            (gdt_snyder_eqn_3_21(phi + h, meridian) - gdt_snyder_eqn_3_21(phi - h, meridian)) /
            (2 * h);
        EXPECT_NEAR(gdt_snyder_eqn_18_17(phi, derivative), numeric, 1e-9) << phi;
        const double s = std::sin(phi);
        // The radius of curvature of the meridian, (1 - e^2)/(1 - e^2 sin^2)^(3/2).
        EXPECT_NEAR(gdt_snyder_eqn_18_17(phi, derivative),
                    (1 - wgs84_es) / std::pow(1 - wgs84_es * s * s, 1.5), 1e-9)
            << phi;
    }
}

ModpolBlock modpol(double lon0, double lat1, double lat2, int expected = 0) {
    ModpolBlock b{};
    b.centre_merid = lon0 * deg;
    b.centre_lat = 12345;
    b.first_paral = lat1 * deg;
    b.second_paral = lat2 * deg;
    b.radius = wgs84_a;
    b.eccentricity = std::sqrt(wgs84_es);
    EXPECT_EQ(gdt_modpol_init(&b, nullptr), expected) << lat1 << " " << lat2;
    return b;
}

TEST(PolyconicTest, ModifiedPolyconicMatchesProj) {
    struct Case {
        double lon0, lat1, lat2, band;
    };
    const Case cases[] = {{0, 40, 44, 2},   {-99, 28, 32, 2},  {20, 56, 60, 4},
                          {140, 72, 76, 8}, {30, -44, -40, 2}, {-60, 0, 4, 2}};
    for (const Case &c : cases) {
        ModpolBlock b = modpol(c.lon0, c.lat1, c.lat2);
        EXPECT_DOUBLE_EQ(b.true_scale_dlam, c.band * deg);
        EXPECT_EQ(b.centre_lat, c.lat2 * deg);
        char proj[256];
        std::snprintf(proj, sizeof proj,
                      "+proj=imw_p +lat_1=%.6f +lat_2=%.6f +lon_0=%.6f +lon_1=%.6f +a=%.3f "
                      "+es=%.17g",
                      c.lat1, c.lat2, c.lon0, c.band, wgs84_a, wgs84_es);
        SCOPED_TRACE(proj);
        std::vector<Point3> pts;
        for (double lat = c.lat1 - 1; lat <= c.lat2 + 1; lat += 0.5)
            for (double dl = -6; dl <= 6; dl += 1.5)
                if (lat != 0)
                    pts.push_back({c.lon0 + dl, lat, 0});
        kestrum_test::compare_with_proj(&b, gdt_modpol_forward, gdt_modpol_backward,
                                        "+proj=longlat +a=6378137 +es=0.00669437999014", proj,
                                        wgs84_a, pts, {1e-3, 1e-9});
    }
}

TEST(PolyconicTest, ModifiedPolyconicSheet) {
    ModpolBlock b = modpol(0, 40, 44);
    double x, y;
    ASSERT_EQ(gdt_modpol_forward(&b, 0, 40 * deg, &x, &y), 0);
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    // The meridians 2 degrees either side of the centre keep their length between the two
    // parallels: the distance of their end points equals the meridian arc. A sheet bounded by
    // the equator keeps it too.
    double meridian[GDT_SERIES_5];
    gdt_snyder_init_3_21(std::sqrt(wgs84_es), wgs84_a, meridian);
    for (double south : {40.0, 0.0, -44.0}) {
        ModpolBlock sheet = modpol(0, south, south + 4);
        const double arc = gdt_snyder_eqn_3_21((south + 4) * deg, meridian) -
                           gdt_snyder_eqn_3_21(south * deg, meridian);
        for (double side : {-2.0, 2.0}) {
            double x1, y1, x2, y2;
            ASSERT_EQ(gdt_modpol_forward(&sheet, side * deg, south * deg, &x1, &y1), 0);
            ASSERT_EQ(gdt_modpol_forward(&sheet, side * deg, (south + 4) * deg, &x2, &y2), 0);
            EXPECT_NEAR(std::hypot(x2 - x1, y2 - y1), arc, 1e-6) << south << " " << side;
        }
    }
    // Bands are chosen by the northern parallel; beyond 83.5 degrees there is none.
    EXPECT_DOUBLE_EQ(modpol(0, 56, 60).true_scale_dlam, 4 * deg);
    EXPECT_DOUBLE_EQ(modpol(0, 55, 59).true_scale_dlam, 2 * deg);
    EXPECT_DOUBLE_EQ(modpol(0, 76, 80).true_scale_dlam, 8 * deg);
    modpol(0, 80, 84, -2);
    // Equal bounding parallels leave no meridian length to interpolate.
    modpol(0, 40, 40, -2);
}

} // namespace
