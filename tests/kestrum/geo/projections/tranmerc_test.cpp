// Transverse Mercator, south-oriented transverse Mercator and UTM against PROJ and their own
// inverse.

#include "geo/projections/tranmerc.h"
#include "proj_tools.h"

#include "kestrum/geo/struct_desc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using kestrum_test::Point3;

constexpr double deg = M_PI / 180.0;

struct Ellipsoid {
    const char *name;
    double a;
    double es; // e squared
};
constexpr Ellipsoid wgs84{"WGS84", 6378137.0, 0.00669437999014};
constexpr Ellipsoid intl1924{"International 1924", 6378388.0, 0.00672267002233};
constexpr Ellipsoid sphere{"sphere", 6371000.0, 0.0};

std::string proj_ellipsoid(const Ellipsoid &e) {
    char text[96];
    if (e.es == 0)
        std::snprintf(text, sizeof text, "+R=%.3f", e.a);
    else
        std::snprintf(text, sizeof text, "+a=%.3f +es=%.17g", e.a, e.es);
    return text;
}

TranmercBlock utm_block(int zone, char hemisphere, const Ellipsoid &e) {
    TranmercBlock b{};
    b.zone = zone;
    b.hemisphere = hemisphere;
    b.radius = e.a;
    b.eccentricity = std::sqrt(e.es);
    EXPECT_EQ(gdt_utm_init(&b, nullptr), 0);
    return b;
}

TranmercBlock tm_block(double fe, double fn, double k0, double lon0, double lat0,
                       const Ellipsoid &e, bool south_west = false) {
    TranmercBlock b{};
    b.false_east = fe;
    b.false_north = fn;
    b.scale_factor = k0;
    b.centre_merid = lon0 * deg;
    b.centre_lat = lat0 * deg;
    b.radius = e.a;
    b.eccentricity = std::sqrt(e.es);
    EXPECT_EQ(south_west ? gdt_stm_init(&b, nullptr) : gdt_tranmerc_init(&b, nullptr), 0);
    return b;
}

// Points of the zone around the central meridian lon0 (degrees), from 80 S to 84 N, or within
// 45 degrees of the origin's latitude (the meridian-distance series loses about a millimetre
// over 130 degrees of latitude).
std::vector<Point3> zone_points(double lon0, double lat0 = 0) {
    std::vector<Point3> pts;
    const double south = lat0 == 0 ? -80 : std::max(-80.0, lat0 - 45);
    const double north = lat0 == 0 ? 84 : std::min(84.0, lat0 + 45);
    for (double lat = south; lat <= north; lat += 7)
        for (double dl = -3; dl <= 3.0001; dl += 0.75)
            pts.push_back({lon0 + dl, lat, 0});
    return pts;
}

// Forward and inverse against PROJ (1 mm, inverse differences taken as ground distance), and
// our own round trip (1e-9 rad).
void compare_with_proj(TranmercBlock &b, const std::string &proj, const Ellipsoid &e,
                       const std::vector<Point3> &pts) {
    kestrum_test::compare_with_proj(&b, gdt_tranmerc_forward, gdt_tranmerc_backward,
                                    "+proj=longlat " + proj_ellipsoid(e), proj, e.a, pts);
}

TEST(TranmercTest, UtmMatchesProjWithinTheZone) {
    struct Case {
        int zone;
        char hemisphere;
        const char *proj_zone;
        Ellipsoid ell;
    };
    const Case cases[] = {
        {55, 'S', "+zone=55 +south", wgs84},
        {31, 'N', "+zone=31", wgs84},
        {1, 'N', "+zone=1", intl1924},
        {60, 'S', "+zone=60 +south", intl1924},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.proj_zone);
        TranmercBlock b = utm_block(c.zone, c.hemisphere, c.ell);
        const std::string proj =
            std::string("+proj=utm ") + c.proj_zone + " " + proj_ellipsoid(c.ell);
        compare_with_proj(b, proj, c.ell, zone_points(c.zone * 6.0 - 183.0));
    }
}

TEST(TranmercTest, TransverseMercatorMatchesProj) {
    struct Case {
        double fe, fn, k0, lon0, lat0;
        Ellipsoid ell;
    };
    const Case cases[] = {
        {400000, 0, 0.99995, 153, -28, intl1924},
        {500000, 1000000, 0.9999, -2, 49, wgs84},
        {0, 0, 1.0, 10, 0, sphere},
    };
    for (const Case &c : cases) {
        char proj[256];
        std::snprintf(proj, sizeof proj,
                      "+proj=tmerc +x_0=%.3f +y_0=%.3f +k_0=%.6f +lon_0=%.6f +lat_0=%.6f %s", c.fe,
                      c.fn, c.k0, c.lon0, c.lat0, proj_ellipsoid(c.ell).c_str());
        SCOPED_TRACE(proj);
        TranmercBlock b = tm_block(c.fe, c.fn, c.k0, c.lon0, c.lat0, c.ell);
        compare_with_proj(b, proj, c.ell, zone_points(c.lon0, c.lat0));
    }
}

TEST(TranmercTest, SphereBackwardKeepsItsDigitsNearThePoles) {
    // Next to a pole the sine of the latitude is next to 1, and a latitude taken from it (by
    // the arcsine) loses up to some tenths of a millimetre within a few kilometres of the pole:
    // points there come back from their grid coordinates to well inside a micrometre.
    TranmercBlock b = tm_block(500000, 10000000, 0.9996, 147, -30, sphere);
    for (const double lat : {89.99, 89.9999, 89.999999, -89.999999, -89.9999, -89.99})
        for (const double dlon : {-29.0, -0.5, 0.0, 3.0, 25.0}) {
            const double lon0 = (147 + dlon) * deg, lat0 = lat * deg;
            double x, y, lon, lat_out;
            ASSERT_EQ(gdt_tranmerc_forward(&b, lon0, lat0, &x, &y), 0);
            ASSERT_EQ(gdt_tranmerc_backward(&b, x, y, &lon, &lat_out), 0);
            const double ground =
                sphere.a * std::hypot(lat_out - lat0, (lon - lon0) * std::cos(lat0));
            EXPECT_LT(ground, 1e-7) << lat << " " << dlon;
        }
}

TEST(TranmercTest, UtmInitialisationFixesTheGrid) {
    struct Case {
        int zone;
        char hemisphere;
        double lon0_deg, fn;
    };
    const Case cases[] = {
        {31, 'N', 3, 0},          {31, 'S', 3, 10000000}, {31, 's', 3, 0}, {1, 'N', -177, 0},
        {60, 'S', 177, 10000000}, {0, 'N', -183, 0}, // zones are not range-checked
    };
    for (const Case &c : cases) {
        const TranmercBlock b = utm_block(c.zone, c.hemisphere, wgs84);
        EXPECT_NEAR(b.centre_merid, c.lon0_deg * deg, 1e-15) << c.zone;
        EXPECT_EQ(b.false_north, c.fn) << c.zone << c.hemisphere;
        EXPECT_EQ(b.false_east, 500000.0);
        EXPECT_EQ(b.scale_factor, 0.9996);
        EXPECT_EQ(b.centre_lat, 0.0);
        EXPECT_EQ(b.grid_ws, 0);
        EXPECT_NEAR(b.long_cut, (c.lon0_deg - 180) * deg, 1e-15);
    }
}

TEST(TranmercTest, SouthOrientedGridNegatesTransverseMercator) {
    TranmercBlock tm = tm_block(0, 0, 0.9996, 9, 0, wgs84);
    TranmercBlock stm = tm_block(0, 0, 0.9996, 9, 0, wgs84, true);
    EXPECT_EQ(tm.zone, -999);
    EXPECT_EQ(stm.hemisphere, ' ');
    EXPECT_EQ(stm.grid_ws, 1);
    for (const Point3 &p : zone_points(9)) {
        double x1, y1, x2, y2;
        ASSERT_EQ(gdt_tranmerc_forward(&tm, p[0] * deg, p[1] * deg, &x1, &y1), 0);
        ASSERT_EQ(gdt_tranmerc_forward(&stm, p[0] * deg, p[1] * deg, &x2, &y2), 0);
        EXPECT_EQ(x2, -x1);
        EXPECT_EQ(y2, -y1);
        double lon, lat;
        ASSERT_EQ(gdt_tranmerc_backward(&stm, x2, y2, &lon, &lat), 0);
        EXPECT_NEAR(lon, p[0] * deg, 1e-9);
        EXPECT_NEAR(lat, p[1] * deg, 1e-9);
    }
    // With a false origin the negation comes after it is added.
    TranmercBlock stm_fe = tm_block(1000, 2000, 1, 9, 0, wgs84, true);
    double x, y;
    ASSERT_EQ(gdt_tranmerc_forward(&stm_fe, 9 * deg, 0, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, -1000);
    EXPECT_DOUBLE_EQ(y, -2000);
}

TEST(TranmercTest, PolesAndSingularPoints) {
    // Ellipsoid: a pole projects onto the central meridian.
    TranmercBlock b = tm_block(300000, 0, 0.9996, 20, 0, wgs84);
    double x, y;
    ASSERT_EQ(gdt_tranmerc_forward(&b, 50 * deg, M_PI_2, &x, &y), 0);
    EXPECT_EQ(x, 300000.0);
    EXPECT_GT(y, 9.9e6);
    // A footpoint latitude at the pole gives the central meridian and the pole by the sign
    // of the northing.
    double lon, lat;
    ASSERT_EQ(gdt_tranmerc_backward(&b, 310000, y, &lon, &lat), 0);
    EXPECT_EQ(lon, 20 * deg);
    EXPECT_EQ(lat, M_PI_2);
    ASSERT_EQ(gdt_tranmerc_backward(&b, 310000, -y, &lon, &lat), 0);
    EXPECT_EQ(lat, -M_PI_2);

    // The pole is taken within 1e-10 of it: the easting is exactly the false easting there,
    // and off the central meridian just outside it.
    for (double lat : {M_PI_2 - 0.9e-10, -M_PI_2 + 0.9e-10}) {
        ASSERT_EQ(gdt_tranmerc_forward(&b, 50 * deg, lat, &x, &y), 0);
        EXPECT_EQ(x, 300000.0) << lat;
    }
    for (double lat : {M_PI_2 - 1.1e-10, -M_PI_2 + 1.1e-10}) {
        ASSERT_EQ(gdt_tranmerc_forward(&b, 50 * deg, lat, &x, &y), 0);
        EXPECT_GT(x, 300000.0) << lat;
        EXPECT_LT(x, 300000.001) << lat;
    }

    // Sphere: 90 degrees from the central meridian on the equator is singular, within 1e-7 of
    // the singular value of cos(lat) sin(dlon); just outside it the point projects.
    TranmercBlock s = tm_block(0, 0, 1, 0, 0, sphere);
    EXPECT_EQ(s.method, GDT_TM_SPHERE);
    x = y = 12345;
    EXPECT_EQ(gdt_tranmerc_forward(&s, M_PI_2, 0, &x, &y), GDT_PROJ_INFINITE);
    EXPECT_EQ(x, 12345);
    // cos(d) = 1 - 1e-7 at d = sqrt(2e-7) = 4.472e-4.
    EXPECT_EQ(gdt_tranmerc_forward(&s, M_PI_2 - 4.46e-4, 0, &x, &y), GDT_PROJ_INFINITE);
    EXPECT_EQ(gdt_tranmerc_forward(&s, -M_PI_2, 4.46e-4, &x, &y), GDT_PROJ_INFINITE);
    EXPECT_EQ(x, 12345);
    ASSERT_EQ(gdt_tranmerc_forward(&s, M_PI_2 - 4.48e-4, 0, &x, &y), 0);
    EXPECT_GT(x, 5 * sphere.a);
    EXPECT_EQ(gdt_tranmerc_forward(&s, 0, M_PI_2, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_NEAR(y, sphere.a * M_PI_2, 1e-6);
}

} // namespace
