// Mollweide, sinusoidal, Robinson, Van der Grinten and Winkel tripel against PROJ, and their
// edges.

#include "geo/projections/grinten.h"
#include "geo/projections/mollweid.h"
#include "geo/projections/robinson.h"
#include "geo/projections/sinusoid.h"
#include "geo/projections/winktrip.h"
#include "proj_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kestrum_test::Point3;

// Tests five world projections, mostly in pairs: one test compares forward and backward with PROJ
// over a grid, the other pins exact values, poles, map edges and refusals. A block is filled by
// hand and must pass through its init before the forward or backward function uses it. Grid points
// are in degrees, while the blocks and the direct calls use radians. A result of 0 means success;
// a point off the map gives a nonzero code, and the marker values 7 show that the outputs were
// left alone.
constexpr double deg = M_PI / 180.0;
constexpr double wgs84_a = 6378137.0;
constexpr double wgs84_es = 0.00669437999014;
constexpr double sphere_r = 6371000.0;

// One decimal is enough for the present sphere_r; a radius with more decimals would be rounded
// here and PROJ would use another sphere than the blocks.
std::string sphere() {
    char text[32];
    std::snprintf(text, sizeof text, "+R=%.1f", sphere_r);
    return text;
}

// The whole globe, poles and the edge meridians included.
std::vector<Point3> globe(double lon0, double max_lat = 90, double max_dl = 180) {
    // Gives 19 latitudes by 17 longitudes, 323 points; the defaults step by 10 and 22.5 degrees.
    // The 1e-9 in the loop bounds keeps the last row and column when repeated adding of a step
    // such as 89.99 / 9 ends slightly above the limit.
    std::vector<Point3> pts;
    for (double lat = -max_lat; lat <= max_lat + 1e-9; lat += max_lat / 9)
        for (double dl = -max_dl; dl <= max_dl + 1e-9; dl += max_dl / 8)
            pts.push_back({lon0 + dl, lat, 0});
    return pts;
}

TEST(WorldProjectionsTest, MollweideMatchesProj) {
    for (double lon0 : {0.0, 150.0, -30.0}) {
        MollweidBlock b{1000, -2000, lon0 * deg, sphere_r, 0, 0, 0};
        ASSERT_EQ(gdt_mollweid_init(&b, nullptr), 0);
        EXPECT_DOUBLE_EQ(b.long_cut, lon0 * deg - M_PI);
        char proj[128];
        std::snprintf(proj, sizeof proj, "+proj=moll +lon_0=%.3f +x_0=1000 +y_0=-2000 %s", lon0,
                      sphere().c_str());
        SCOPED_TRACE(proj);
        // Stops short of the poles and of the edge meridians. At a pole the backward cannot
        // recover the longitude, and at 180 degrees from the centre the same meridian can be named
        // from either side.
        std::vector<Point3> pts = globe(lon0, 89.99, 179);
        for (double lat : {59.999999, 60.0, 89.9, 89.999, -89.999})
            pts.push_back({lon0 + 45, lat, 0});
        kestrum_test::compare_with_proj(&b, gdt_mollweid_forward, gdt_mollweid_backward,
                                        "+proj=longlat " + sphere(), proj, sphere_r, pts,
                                        {1e-3, 1e-8});
    }
}

TEST(WorldProjectionsTest, MollweideEdges) {
    // The centre is at 0.5 rad and only the northing is shifted, so the equator must give exactly
    // 500.
    MollweidBlock b{0, 500, 0.5, sphere_r, 0, 0, 0};
    ASSERT_EQ(gdt_mollweid_init(&b, nullptr), 0);
    double x, y, lon, lat;
    ASSERT_EQ(gdt_mollweid_forward(&b, 1.0, 0, &x, &y), 0);
    EXPECT_EQ(y, 500);
    for (double pole : {1.0, -1.0}) {
        ASSERT_EQ(gdt_mollweid_forward(&b, 1.0, pole * M_PI_2, &x, &y), 0);
        // The map's half height is sqrt(2) R, here about 9009954.6 m.
        EXPECT_NEAR(y, 500 + pole * std::sqrt(2.0) * sphere_r, 1e-6);
        ASSERT_EQ(gdt_mollweid_backward(&b, 0, 500 + pole * std::sqrt(2.0) * sphere_r, &lon, &lat),
                  0);
        // A pole is a single point on this map, so the longitude 1.0 given to the forward is lost
        // and the backward answers with the central meridian.
        EXPECT_EQ(lon, 0.5);
        EXPECT_DOUBLE_EQ(lat, pole * M_PI_2);
    }
    // Close to the poles, where the equation's root is nearly a double one, the forward keeps
    // its digits: against a computation with 40 significant digits.
    struct Polar {
        double lat, x, y;
    };
    // The forward has to solve 2t + sin(2t) = pi sin(lat). Near a pole the distance of t from pi/2
    // goes as the two-thirds power of the distance of lat: at 89.99999 degrees, 1.7e-7 rad becomes
    // about 3.3e-5 rad, which puts x near 149 m at 45 degrees of longitude. Rounding sin(lat)
    // close to 1 therefore shows up strongly in x.
    const Polar polar[] = {{89.99999, 148.595126432297, 9009954.60097763},
                           {-89.9999999, 6.89717452208177, -9009954.60586843},
                           {89.999, 3201.38478953845, 9009952.33086955}};
    // No offsets and a centre at 0, so the tabulated coordinates can be compared directly.
    MollweidBlock plain{0, 0, 0, sphere_r, 0, 0, 0};
    ASSERT_EQ(gdt_mollweid_init(&plain, nullptr), 0);
    for (const Polar &p : polar) {
        ASSERT_EQ(gdt_mollweid_forward(&plain, 45 * deg, p.lat * deg, &x, &y), 0) << p.lat;
        EXPECT_NEAR(x, p.x, 1e-6) << p.lat;
        EXPECT_NEAR(y, p.y, 1e-6) << p.lat;
    }
    // Beyond the poles of the map there is no point.
    lon = lat = 7;
    EXPECT_EQ(gdt_mollweid_backward(&b, 0, 500 + 1.001 * std::sqrt(2.0) * sphere_r, &lon, &lat), 1);
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 7);
}

TEST(WorldProjectionsTest, SinusoidalMatchesProj) {
    for (double lon0 : {0.0, -100.0}) {
        SinusoidBlock b{};
        b.centre_merid = lon0 * deg;
        b.radius = wgs84_a;
        b.eccentricity = std::sqrt(wgs84_es);
        ASSERT_EQ(gdt_sinusoid_init(&b, nullptr), 0);
        char proj[128];
        // Seventeen significant digits let PROJ read back exactly the same double for es.
        std::snprintf(proj, sizeof proj, "+proj=sinu +lon_0=%.3f +a=6378137 +es=%.17g", lon0,
                      wgs84_es);
        SCOPED_TRACE(proj);
        // Within 130 degrees of latitude of each other the meridian-distance series stays
        // within a millimetre of PROJ's exact arc.
        kestrum_test::compare_with_proj(&b, gdt_sinusoid_forward, gdt_sinusoid_backward,
                                        "+proj=longlat +a=6378137 +es=0.00669437999014", proj,
                                        wgs84_a, globe(lon0, 65, 179));
    }
}

TEST(WorldProjectionsTest, SinusoidalEdges) {
    // The false easting shifts both coordinates; false_north plays no part.
    SinusoidBlock b{};
    // The two offsets differ so that the expected y of 1000 shows which of them was added.
    b.false_east = 1000;
    b.false_north = 123;
    b.radius = wgs84_a;
    b.eccentricity = std::sqrt(wgs84_es);
    ASSERT_EQ(gdt_sinusoid_init(&b, nullptr), 0);
    double x, y, lon, lat;
    ASSERT_EQ(gdt_sinusoid_forward(&b, 0, 0, &x, &y), 0);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 1000);
    ASSERT_EQ(gdt_sinusoid_backward(&b, 1000, 1000, &lon, &lat), 0);
    EXPECT_EQ(lon, 0);
    EXPECT_EQ(lat, 0);
    // The pole is a point; beyond it the map ends.
    ASSERT_EQ(gdt_sinusoid_forward(&b, 2.0, M_PI_2, &x, &y), 0);
    // Not exact, because the cosine of M_PI_2 is about 6e-17 in floating point; times 2 rad and
    // the radius, that leaves under a nanometre.
    EXPECT_NEAR(x, 1000, 1e-6);
    // At the pole's northing the parallel has no length, so an easting 5 km off is still accepted
    // and gives the central meridian.
    ASSERT_EQ(gdt_sinusoid_backward(&b, x + 5000, y, &lon, &lat), 0);
    EXPECT_EQ(lon, 0);
    EXPECT_NEAR(lat, M_PI_2, 1e-10);
    lon = lat = 7;
    // One kilometre north of the pole's northing, where no latitude exists.
    EXPECT_EQ(gdt_sinusoid_backward(&b, 1000, y + 1000, &lon, &lat), 1);
    EXPECT_EQ(lon, 7);
}

// Compares twice with very different tolerances. The first list holds the 37 table latitudes from
// -90 to 90 in steps of 5. The second steps by 87.5 / 9, about 9.72 degrees, so apart from the
// equator its rows fall between table rows and test the interpolation only roughly. The largest
// differences are printed even when the test passes.
TEST(WorldProjectionsTest, RobinsonMatchesProjAtTheTable) {
    RobinsonBlock b{0, 0, 0, sphere_r, 0.08, 0};
    ASSERT_EQ(gdt_robinson_init(&b, nullptr), 0);
    std::vector<Point3> table_points;
    for (int k = -18; k <= 18; ++k)
        for (double lon : {-179.0, -100.0, 0.0, 45.0, 179.0})
            table_points.push_back({lon, 5.0 * k, 0});
    // PROJ interpolates its own version of the table with cubic polynomials: the two agree at
    // the tabulated latitudes. Half a metre of northing there is a few metres of latitude near
    // the poles, where the parallels crowd together.
    const double largest = kestrum_test::compare_with_proj(
        &b, gdt_robinson_forward, gdt_robinson_backward, "+proj=longlat " + sphere(),
        "+proj=robin " + sphere(), sphere_r, table_points, {1.0, 1e-9, 3.0});
    std::printf("robinson: largest difference from PROJ's robin at the table latitudes: %.4f m\n",
                largest);
    // Between the rows the two interpolations part by up to about eight kilometres (in the last
    // row).
    const double between = kestrum_test::compare_with_proj(
        &b, gdt_robinson_forward, gdt_robinson_backward, "+proj=longlat " + sphere(),
        "+proj=robin " + sphere(), sphere_r, globe(0, 87.5, 175), {10000.0, 1e-9, 30000.0});
    std::printf("robinson: largest difference from PROJ's robin between them: %.1f m\n", between);
}

TEST(WorldProjectionsTest, RobinsonTableValues) {
    // With radius 1 the results are the table factors times the projection constants, plus the
    // offsets 100 and 200.
    RobinsonBlock b{100, 200, 0.3, 1.0, 0, 0};
    ASSERT_EQ(gdt_robinson_init(&b, nullptr), 0);
    struct Row {
        double lat, x, y;
    };
    const Row rows[] = {{0, 1.0, 0.0},        {5, 0.9986, 0.062}, {60, 0.7986, 0.7346},
                        {85, 0.5722, 0.9761}, {90, 0.5322, 1.0},  {-90, 0.5322, -1.0}};
    for (const Row &r : rows) {
        double x, y, lon, lat;
        // The point lies exactly 1 rad east of the centre at 0.3, so the longitude factor in x is
        // 1. For latitude 60 this gives x = 100 + 0.8487 * 0.7986 = 100.6778 and y = 200 + 1.3523
        // * 0.7346 = 200.9934.
        ASSERT_EQ(gdt_robinson_forward(&b, 0.3 + 1.0, r.lat * deg, &x, &y), 0) << r.lat;
        EXPECT_NEAR(x, 100 + 0.8487 * r.x * 1.0, 1e-12) << r.lat;
        EXPECT_NEAR(y, 200 + 1.3523 * r.y, 1e-12) << r.lat;
        ASSERT_EQ(gdt_robinson_backward(&b, x, y, &lon, &lat), 0) << r.lat;
        EXPECT_NEAR(lat, r.lat * deg, 1e-6) << r.lat;
        // Holds at the poles too: they are drawn as lines with factor 0.5322, not as points, so
        // the longitude survives.
        EXPECT_NEAR(lon, 1.3, 1e-6) << r.lat;
    }
    double x = 7, y = 7, lon = 7, lat = 7;
    // Beyond the poles: no table row, no point.
    EXPECT_EQ(gdt_robinson_backward(&b, 100, 200 + 1.3523 * 1.0001, &lon, &lat), -2);
    EXPECT_EQ(gdt_robinson_backward(&b, 100, 200 - 1.3523 * 1.0001, &lon, &lat), -2);
    EXPECT_EQ(gdt_robinson_forward(&b, 0, 90.01 * deg, &x, &y), 1);
    // NaN compares false with any bound, so a range check that only asks whether the latitude is
    // too large would let it through.
    EXPECT_EQ(gdt_robinson_forward(&b, 0, NAN, &x, &y), 1);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(lon, 7);
}

TEST(WorldProjectionsTest, VanDerGrintenMatchesProj) {
    for (double lon0 : {0.0, -75.0}) {
        GrintenBlock b{0, 0, lon0 * deg, sphere_r, 0, 0};
        ASSERT_EQ(gdt_grinten_init(&b, nullptr), 0);
        char proj[128];
        std::snprintf(proj, sizeof proj, "+proj=vandg +lon_0=%.3f %s", lon0, sphere().c_str());
        SCOPED_TRACE(proj);
        // The grid keeps off the poles and the edge meridians; the loop below adds further
        // latitudes on the central meridian.
        std::vector<Point3> pts = globe(lon0, 85, 179);
        for (double lat : {-80.0, -30.0, 10.0, 60.0, 89.0})
            pts.push_back({lon0, lat, 0});
        kestrum_test::compare_with_proj(&b, gdt_grinten_forward, gdt_grinten_backward,
                                        "+proj=longlat " + sphere(), proj, sphere_r, pts);
    }
}

TEST(WorldProjectionsTest, VanDerGrintenEdges) {
    // The second value, 99999, is a false northing that must not appear in any result: y on the
    // equator is expected to be 1000, the false easting.
    GrintenBlock b{1000, 99999, 0.2, sphere_r, 0, 0};
    ASSERT_EQ(gdt_grinten_init(&b, nullptr), 0);
    // The init scales the tolerance with the radius; for this sphere it is about 0.00099884. The
    // 1e-18 allows only a few units in the last place.
    EXPECT_NEAR(b.tolerance, sphere_r / 6378388000.0, 1e-18);
    double x, y, lon, lat;
    // The equator is true to scale; false_east shifts both coordinates.
    ASSERT_EQ(gdt_grinten_forward(&b, 0.7, 0, &x, &y), 0);
    // 0.7 - 0.2 = 0.5 rad along the equator, so x = 1000 + 3185500.
    EXPECT_NEAR(x, 1000 + sphere_r * 0.5, 1e-6);
    EXPECT_EQ(y, 1000);
    // Exactly half a turn east must stay on the eastern edge, at +pi R, and not wrap round to the
    // western one.
    ASSERT_EQ(gdt_grinten_forward(&b, 0.2 + M_PI, 0, &x, &y), 0);
    EXPECT_NEAR(x, 1000 + M_PI * sphere_r, 1e-6);
    ASSERT_EQ(gdt_grinten_forward(&b, 0.2, 0.9, &x, &y), 0);
    EXPECT_EQ(x, 1000);
    ASSERT_EQ(gdt_grinten_backward(&b, 1000, 1000, &lon, &lat), 0);
    EXPECT_EQ(lon, 0.2);
    EXPECT_EQ(lat, 0);
    // Points on and near the central meridian come back through the refinement, within its
    // tolerance of a millimetre (PROJ's closed form loses about a centimetre there).
    for (double plat : {-80.0, -30.0, 10.0, 60.0, 89.0})
        for (double dl : {0.0, 1e-5, -3e-5}) {
            // The offsets dl are in degrees: 1e-5 is about 1.1 m on the equator and less at these
            // latitudes, so the points lie almost on the central meridian.
            ASSERT_EQ(gdt_grinten_forward(&b, 0.2 + dl * deg, plat * deg, &x, &y), 0);
            ASSERT_EQ(gdt_grinten_backward(&b, x, y, &lon, &lat), 0);
            // Errors are judged as ground distance; without the cosine, harmless longitude
            // differences near the poles would count too much.
            EXPECT_LT(std::hypot((lat - plat * deg) * sphere_r,
                                 (lon - 0.2 - dl * deg) * sphere_r * std::cos(lat)),
                      1e-3)
                << plat << " " << dl;
        }
    // Outside the circle of the map there is no point.
    lon = lat = 7;
    // The map is a circle of radius pi R, and this point lies 3.2 * sqrt(2) R, about 4.53 R, from
    // its centre.
    EXPECT_EQ(gdt_grinten_backward(&b, 1000 + 3.2 * sphere_r, 1000 + 3.2 * sphere_r, &lon, &lat),
              1);
    EXPECT_EQ(lon, 7);
}

TEST(WorldProjectionsTest, WinkelTripelMatchesProj) {
    for (double lon0 : {0.0, 11.0}) {
        WinktripBlock b{};
        // Has to be set, as the empty initialiser leaves the scale at 0.
        b.scale_factor = 1;
        b.centre_merid = lon0 * deg;
        b.radius = sphere_r;
        ASSERT_EQ(gdt_winktrip_init(&b, nullptr), 0);
        char proj[128];
        // PROJ's default standard parallel for this projection is acos(2/pi), about 50.46 degrees;
        // lat_1=0 replaces it so that both sides use the equator.
        std::snprintf(proj, sizeof proj, "+proj=wintri +lat_1=0 +lon_0=%.3f %s", lon0,
                      sphere().c_str());
        SCOPED_TRACE(proj);
        // Inside the range the inverse's first estimate is clamped to.
        kestrum_test::compare_with_proj(&b, gdt_winktrip_forward, gdt_winktrip_backward,
                                        "+proj=longlat " + sphere(), proj, sphere_r,
                                        globe(lon0, 85, 175), {1e-3, 1e-10});
    }
}

TEST(WorldProjectionsTest, WinkelTripelEdges) {
    // No PROJ here: with an ellipsoid, a scale and a centre off the equator, the projection is
    // checked against its own inverse and at its origin.
    WinktripBlock b{};
    b.false_east = 500;
    b.false_north = -300;
    b.scale_factor = 0.9;
    b.centre_merid = 0.1;
    b.centre_lat = 0.2;
    b.radius = wgs84_a;
    b.eccentricity = std::sqrt(wgs84_es);
    ASSERT_EQ(gdt_winktrip_init(&b, nullptr), 0);
    double x, y, lon, lat;
    // The centre (0.1, 0.2) must land exactly on the false origin, which shows that centre_lat
    // shifts the northing.
    ASSERT_EQ(gdt_winktrip_forward(&b, 0.1, 0.2, &x, &y), 0);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, -300);
    // Includes the pair (0.1, 0.0), the central meridian on the equator, where the angle in the
    // Aitoff half of the formula is 0 and its sin(a)/a term would be 0/0 if not handled apart.
    for (double plon : {-2.0, 0.1, 1.5})
        for (double plat : {-1.2, 0.0, 0.9}) {
            ASSERT_EQ(gdt_winktrip_forward(&b, plon, plat, &x, &y), 0);
            ASSERT_EQ(gdt_winktrip_backward(&b, x, y, &lon, &lat), 0) << plon << " " << plat;
            double x2, y2;
            // Projecting the result again measures the backward's error in the plane. The 1e-4 m
            // limit is tighter than the 1e-9 rad below, which is about 6 mm on the ground.
            ASSERT_EQ(gdt_winktrip_forward(&b, lon, lat, &x2, &y2), 0);
            EXPECT_LE(std::fabs(x2 - x) + std::fabs(y2 - y), 1e-4);
            EXPECT_NEAR(lon, plon, 1e-9);
            EXPECT_NEAR(lat, plat, 1e-9);
        }
}

} // namespace
