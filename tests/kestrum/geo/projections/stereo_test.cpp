// Stereographic and orthographic projections against PROJ, and their refusals.

#include "geo/projections/orthog.h"
#include "geo/projections/stereo.h"
#include "proj_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kestrum_test::Point3;

// Checks the stereographic and orthographic projections in two ways: against PROJ over a grid of
// points, and at the places where a point has no image. The builders stereo and orthog turn
// degrees into radians, fill a parameter block and run its init, which also sets long_cut; the
// forward and backward functions then work from that block. Point lists stay in degrees, while
// direct calls take radians. A result of 0 means success, and on a refusal the tests expect the
// output variables to keep their old values.
constexpr double deg = M_PI / 180.0;
constexpr double wgs84_a = 6378137.0;
constexpr double wgs84_es = 0.00669437999014;
constexpr double sphere_r = 6371000.0;

// Repeats wgs84_a and wgs84_es as text for PROJ; change them together, or the two sides compute on
// different ellipsoids.
const std::string wgs84_proj = "+a=6378137 +es=0.00669437999014";

// Grid points (degrees) within max_dist degrees of arc of (lon0, lat0), poles included.
std::vector<Point3> points_around(double lon0, double lat0, double max_dist) {
    // Longitudes are not normalised: around lon0 = -45 the list starts at -225.
    std::vector<Point3> pts;
    for (double lat = -90; lat <= 90; lat += 7.5)
        for (double dl = -180; dl < 180; dl += 11.25) {
            // Cosine of the arc by the spherical law of cosines. Comparing cosines avoids acos,
            // which would give NaN if rounding pushed the value just past 1.
            const double cos_d = std::sin(lat0 * deg) * std::sin(lat * deg) +
                                 std::cos(lat0 * deg) * std::cos(lat * deg) * std::cos(dl * deg);
            if (cos_d >= std::cos(max_dist * deg))
                pts.push_back({lon0 + dl, lat, 0});
        }
    return pts;
}

// Angles come in degrees and es is the squared eccentricity, whereas the block holds radians and
// the eccentricity itself. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
StereoBlock stereo(double fe, double fn, double k0, double lon0, double lat1, double latc, double a,
                   double es) {
    StereoBlock b{};
    b.false_east = fe;
    b.false_north = fn;
    b.scale_factor = k0;
    b.centre_merid = lon0 * deg;
    b.origin_lat = lat1 * deg;
    b.true_lat = latc * deg;
    b.radius = a;
    b.eccentricity = std::sqrt(es);
    EXPECT_EQ(gdt_stereo_init(&b, nullptr), 0);
    EXPECT_DOUBLE_EQ(b.long_cut, lon0 * deg - M_PI);
    return b;
}

TEST(StereoTest, ObliqueAndEquatorialAspectsMatchProj) {
    struct Case {
        double fe, fn, k0, lon0, lat1;
    };
    // The fourth row puts the origin a millionth of a degree off the equator, next to the exactly
    // equatorial second row.
    const Case cases[] = {
        {155000, 463000, 0.9999079, 5.4, 52.2}, {0, 0, 1, 0, 0},        {0, 0, 1, 25, -30},
        {-1000, 2000, 0.9997, -120, 1e-6},      {0, 0, 0.99, 100, -70},
    };
    for (const Case &c : cases) {
        StereoBlock b = stereo(c.fe, c.fn, c.k0, c.lon0, c.lat1, 0, wgs84_a, wgs84_es);
        char proj[256];
        std::snprintf(proj, sizeof proj,
                      "+proj=stere +lat_0=%.9f +lon_0=%.9f +k_0=%.9f +x_0=%.3f +y_0=%.3f %s",
                      c.lat1, c.lon0, c.k0, c.fe, c.fn, wgs84_proj.c_str());
        SCOPED_TRACE(proj);
        kestrum_test::compare_with_proj(&b, gdt_stereo_forward, gdt_stereo_backward,
                                        "+proj=longlat " + wgs84_proj, proj, wgs84_a,
                                        points_around(c.lon0, c.lat1, 60));
    }
}

TEST(StereoTest, PolarAspectsMatchProj) {
    struct Case {
        double k0, lon0, lat1, latc;
        const char *proj;
    };
    // The first two PROJ strings carry no +k_0, so applying the 0.5 of the first row would halve
    // the distances from the pole and fail the comparison.
    const Case cases[] = {
        // True scale at 71 S (Antarctic polar stereographic): k0 plays no part.
        {0.5, 0, -90, -71, "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0"},
        {1, -45, 90, 70, "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45"},
        // True-scale latitude at the pole: the scale factor is used.
        {0.994, 0, 90, 90, "+proj=stere +lat_0=90 +lat_ts=90 +lon_0=0 +k_0=0.994"},
        {0.994, 30, -90, -90, "+proj=stere +lat_0=-90 +lat_ts=-90 +lon_0=30 +k_0=0.994"},
    };
    for (const Case &c : cases) {
        StereoBlock b = stereo(2000000, 2000000, c.k0, c.lon0, c.lat1, c.latc, wgs84_a, wgs84_es);
        const std::string proj = std::string(c.proj) + " +x_0=2000000 +y_0=2000000 " + wgs84_proj;
        SCOPED_TRACE(proj);
        kestrum_test::compare_with_proj(&b, gdt_stereo_forward, gdt_stereo_backward,
                                        "+proj=longlat " + wgs84_proj, proj, wgs84_a,
                                        points_around(c.lon0, c.lat1, 50));
        // The pole itself maps to the false origin and back.
        double x, y, lon, lat;
        // The longitude 0.3 is arbitrary, since all meridians meet at the pole. For the same
        // reason only the latitude of the backward result is checked.
        ASSERT_EQ(gdt_stereo_forward(&b, 0.3, c.lat1 * deg, &x, &y), 0);
        EXPECT_NEAR(x, 2000000, 1e-6);
        EXPECT_NEAR(y, 2000000, 1e-6);
        ASSERT_EQ(gdt_stereo_backward(&b, 2000000, 2000000, &lon, &lat), 0);
        EXPECT_DOUBLE_EQ(lat, c.lat1 * deg);
    }
}

TEST(StereoTest, AntipodeIsRefused) {
    StereoBlock oblique = stereo(0, 0, 1, 10, 40, 0, wgs84_a, wgs84_es);
    StereoBlock equatorial = stereo(0, 0, 1, 10, 0, 0, wgs84_a, wgs84_es);
    StereoBlock north = stereo(0, 0, 1, 10, 90, 90, wgs84_a, wgs84_es);
    // Marker values: the checks after the three refusals show that x and y were not written.
    double x = 7, y = 7;
    // The conformal latitude is odd, so the antipode on the conformal sphere is the
    // geodetic antipode.
    EXPECT_EQ(gdt_stereo_forward(&oblique, -170 * deg, -40 * deg, &x, &y), 2);
    // The antipode of longitude 10 is 10 - 180 = -170, with the sign of the latitude reversed.
    EXPECT_EQ(gdt_stereo_forward(&equatorial, -170 * deg, 0, &x, &y), 2);
    EXPECT_EQ(gdt_stereo_forward(&north, 0, -M_PI_2, &x, &y), 2);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
    // Close to the antipode the point is far away but finite.
    ASSERT_EQ(gdt_stereo_forward(&equatorial, -170 * deg, 1e-3, &x, &y), 0);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    // On a sphere the distance is 2a / tan(d/2) for a point d short of the antipode: with d = 1e-3
    // that is about 2.55e10 m, well above the bound.
    EXPECT_GT(std::hypot(x, y), 1e9);
}

// The block is filled by position, with latitude before longitude, the reverse of this function's
// parameters. The 0.08 after the radius must not affect the results, because PROJ is given a plain
// sphere.
OrthogBlock orthog(double fe, double fn, double lon0, double lat1) {
    OrthogBlock b{fe, fn, lat1 * deg, lon0 * deg, sphere_r, 0.08, 0, 0, 0};
    EXPECT_EQ(gdt_orthog_init(&b, nullptr), 0);
    EXPECT_DOUBLE_EQ(b.long_cut, lon0 * deg - M_PI);
    return b;
}

TEST(StereoTest, OrthographicMatchesProj) {
    struct Case {
        double fe, fn, lon0, lat1;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {1000, -500, 20, 45}, {0, 0, -60, 90}, {0, 0, 150, -90}, {0, 0, 10, -35}};
    for (const Case &c : cases) {
        OrthogBlock b = orthog(c.fe, c.fn, c.lon0, c.lat1);
        char proj[192];
        std::snprintf(proj, sizeof proj,
                      "+proj=ortho +lat_0=%.6f +lon_0=%.6f +x_0=%.3f +y_0=%.3f +R=%.1f", c.lat1,
                      c.lon0, c.fe, c.fn, sphere_r);
        SCOPED_TRACE(proj);
        char sph[32];
        std::snprintf(sph, sizeof sph, "+R=%.1f", sphere_r);
        // The points stop at 80 degrees from the centre. Plane distance is R sin(c), which
        // flattens towards the rim, so a plane error grows by 1/cos(c) on the ground: 1 mm becomes
        // about 5.8 mm at 80 degrees.
        kestrum_test::compare_with_proj(&b, gdt_orthog_forward, gdt_orthog_backward,
                                        std::string("+proj=longlat ") + sph, proj, sphere_r,
                                        points_around(c.lon0, c.lat1, 80));
    }
}

TEST(StereoTest, OrthographicEdges) {
    OrthogBlock b = orthog(500, 700, 20, 45);
    double x = 1, y = 2, lon = 3, lat = 4;
    ASSERT_EQ(gdt_orthog_forward(&b, 20 * deg, 45 * deg, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 500);
    EXPECT_DOUBLE_EQ(y, 700);
    ASSERT_EQ(gdt_orthog_backward(&b, 500, 700, &lon, &lat), 0);
    EXPECT_DOUBLE_EQ(lon, 20 * deg);
    EXPECT_DOUBLE_EQ(lat, 45 * deg);
    // Along the meridian through the centre: 90 degrees away is the rim, a little further is
    // the far hemisphere.
    EXPECT_EQ(gdt_orthog_forward(&b, 20 * deg, -44.9999 * deg, &x, &y), 0);
    // Reset here because the successful call above has overwritten both.
    x = y = 9;
    EXPECT_EQ(gdt_orthog_forward(&b, 20 * deg, -45.0001 * deg, &x, &y), 1);
    // Over the north pole this time: 45 degrees up to the pole and 45.0001 down the opposite
    // meridian make 90.0001.
    EXPECT_EQ(gdt_orthog_forward(&b, 200 * deg, 44.9999 * deg, &x, &y), 1);
    EXPECT_EQ(x, 9);
    // The backward of a point beyond the rim of the disc has no answer.
    lon = lat = 9;
    // (0.6 R, 0.8 R) lies at distance R, on the rim; one metre more in y puts the point about 0.8
    // m outside.
    EXPECT_EQ(gdt_orthog_backward(&b, 500 + sphere_r * 0.6, 700 + sphere_r * 0.8 + 1, &lon, &lat),
              1);
    EXPECT_EQ(lon, 9);
    // On the rim itself rounding may leave the distance slightly above or below R, and the point
    // must still be accepted and give finite angles.
    ASSERT_EQ(gdt_orthog_backward(&b, 500 + sphere_r * 0.6, 700 + sphere_r * 0.8, &lon, &lat), 0);
    EXPECT_TRUE(std::isfinite(lon) && std::isfinite(lat));
}

} // namespace
