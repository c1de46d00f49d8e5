// The national grids of New Zealand, Switzerland, the Netherlands and Denmark against PROJ and
// their published values.

#include "geo/projections/danish_uts.h"
#include "geo/projections/dutch.h"
#include "geo/projections/national_grid.h"
#include "geo/projections/tranmerc.h"
#include "proj_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kestrum_test::Point3;

constexpr double deg = M_PI / 180.0;
constexpr double intl_a = 6378388.0;
constexpr double bessel_a = 6377397.155;
constexpr double bessel_e = 0.0816968312225275;

std::vector<Point3> region(double lon_min, double lon_max, double lat_min, double lat_max,
                           int steps = 8) {
    std::vector<Point3> pts;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j)
            pts.push_back({lon_min + (lon_max - lon_min) * j / steps,
                           lat_min + (lat_max - lat_min) * i / steps, 0});
    return pts;
}

NzmapgrdBlock nzmg() {
    // New Zealand Map Grid (EPSG:27200): origin 41 S 173 E.
    NzmapgrdBlock b{2510000, 6023150, 173 * deg, -41 * deg, intl_a, 0.0819918899790298, 0, 0};
    EXPECT_EQ(gdt_nzmapgrd_init(&b, nullptr), 0);
    EXPECT_DOUBLE_EQ(b.long_cut, 173 * deg - M_PI);
    EXPECT_DOUBLE_EQ(b.tolerance, 0.001);
    return b;
}

TEST(NationalGridsTest, NewZealandMapGridMatchesProj) {
    NzmapgrdBlock b = nzmg();
    kestrum_test::compare_with_proj(&b, gdt_nzmapgrd_forward, gdt_nzmapgrd_backward,
                                    "+proj=longlat +ellps=intl", "+proj=nzmg +ellps=intl", intl_a,
                                    region(166, 179, -47.5, -34), {1e-3, 2e-10, 1e-3});
}

TEST(NationalGridsTest, NewZealandMapGridEdges) {
    NzmapgrdBlock b = nzmg();
    double x, y, lon, lat;
    ASSERT_EQ(gdt_nzmapgrd_forward(&b, 173 * deg, -41 * deg, &x, &y), 0);
    EXPECT_EQ(x, 2510000);
    EXPECT_EQ(y, 6023150);
    ASSERT_EQ(gdt_nzmapgrd_backward(&b, 2510000, 6023150, &lon, &lat), 0);
    EXPECT_EQ(lon, 173 * deg);
    EXPECT_EQ(lat, -41 * deg);
    // A point the refinement cannot reach is refused, not answered with the first estimate.
    lon = lat = 7;
    EXPECT_EQ(gdt_nzmapgrd_backward(&b, 2510000 + 3e8, 6023150 - 3e8, &lon, &lat), -2);
    EXPECT_EQ(lon, 7);
    // So large that the complex series overflow.
    x = y = 7;
    EXPECT_EQ(gdt_nzmapgrd_forward(&b, 1e80, -41 * deg, &x, &y), 1);
    EXPECT_EQ(x, 7);
}

SwissBlock swiss() {
    // CH1903 / LV03 (EPSG:21781): origin 46 57 08.66 N, 7 26 22.50 E.
    SwissBlock b{600000,
                 200000,
                 (7 + 26 / 60.0 + 22.5 / 3600) * deg,
                 (46 + 57 / 60.0 + 8.66 / 3600) * deg,
                 bessel_a,
                 bessel_e,
                 0,
                 0};
    EXPECT_EQ(gdt_swiss_init(&b, nullptr), 0);
    return b;
}

// PROJ's own definitions of the grids take latitude first (the EPSG axis order).
std::vector<Point3> lat_first(const std::vector<Point3> &pts) {
    std::vector<Point3> swapped;
    for (const Point3 &p : pts)
        swapped.push_back({p[1], p[0], p[2]});
    return swapped;
}

// Forward against `cs2cs from to`, and the backward of PROJ's result against the point.
void compare_with_epsg(void *block, kestrum_test::ForwardOp forward,
                       kestrum_test::BackwardOp backward, const char *from, const char *to,
                       const std::vector<Point3> &pts, double metres, double back_metres) {
    const auto want = kestrum_test::run_proj_tool(
        "cs2cs", std::string("-f %.6f ") + from + " " + to, lat_first(pts));
    ASSERT_EQ(want.size(), pts.size());
    double largest = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << pts[i][0] << " " << pts[i][1]);
        double x, y, lon, lat;
        ASSERT_EQ(forward(block, pts[i][0] * deg, pts[i][1] * deg, &x, &y), 0);
        EXPECT_NEAR(x, want[i][0], metres);
        EXPECT_NEAR(y, want[i][1], metres);
        largest = std::fmax(largest, std::hypot(x - want[i][0], y - want[i][1]));
        ASSERT_EQ(backward(block, want[i][0], want[i][1], &lon, &lat), 0);
        EXPECT_LT(std::hypot((lat - pts[i][1] * deg) * 6.4e6,
                             (lon - pts[i][0] * deg) * 6.4e6 * std::cos(lat)),
                  back_metres);
    }
    std::printf("%s: largest difference from PROJ: %.4f m\n", to, largest);
}

TEST(NationalGridsTest, SwissGridMatchesProj) {
    SwissBlock b = swiss();
    compare_with_epsg(&b, gdt_swiss_forward, gdt_swiss_backward, "EPSG:4149", "EPSG:21781",
                      region(5.9, 10.5, 45.8, 47.8), 1e-3, 2e-3);
}

TEST(NationalGridsTest, SwissGridEdges) {
    SwissBlock b = swiss();
    double x, y, lon, lat;
    ASSERT_EQ(gdt_swiss_forward(&b, b.centre_merid, b.centre_lat, &x, &y), 0);
    EXPECT_EQ(x, 600000);
    EXPECT_EQ(y, 200000);
    ASSERT_EQ(gdt_swiss_backward(&b, 600000, 200000, &lon, &lat), 0);
    EXPECT_NEAR(lon, b.centre_merid, 1e-15);
    EXPECT_NEAR(lat, b.centre_lat, 1e-15);
    x = y = 7;
    EXPECT_EQ(gdt_swiss_forward(&b, 70, 0.8, &x, &y), 1);
    EXPECT_EQ(gdt_swiss_forward(&b, 0.1, 3.2, &x, &y), 1);
    EXPECT_EQ(gdt_swiss_forward(&b, NAN, 0.8, &x, &y), 1);
    EXPECT_EQ(x, 7);
    // Far outside the series' range the refinement gives up.
    lon = 7;
    EXPECT_EQ(gdt_swiss_backward(&b, 6e8, 2e8, &lon, &lat), -2);
    EXPECT_EQ(lon, 7);
}

TEST(NationalGridsTest, DutchGridMatchesProjToTheSeriesAccuracy) {
    DutchBlock b{155000, 463000, bessel_a, bessel_e, 0};
    ASSERT_EQ(gdt_dutch_init(&b, nullptr), 0);
    EXPECT_DOUBLE_EQ(b.long_cut, 0.0940320375389926 - M_PI);
    // The series approximates the grid to a quarter of a metre over the Netherlands; its
    // backward inverts the forward to a tenth of a millimetre.
    compare_with_epsg(&b, gdt_dutch_forward, gdt_dutch_backward, "EPSG:4289", "EPSG:28992",
                      region(3.3, 7.2, 50.75, 53.55), 0.25, 0.25);
    double x, y, lon, lat;
    ASSERT_EQ(gdt_dutch_forward(&b, 0.0940320375389926, 0.9102967269708094, &x, &y), 0);
    EXPECT_EQ(x, 155000);
    EXPECT_EQ(y, 463000);
    for (const Point3 &p : region(3.3, 7.2, 50.75, 53.55, 4)) {
        ASSERT_EQ(gdt_dutch_forward(&b, p[0] * deg, p[1] * deg, &x, &y), 0);
        ASSERT_EQ(gdt_dutch_backward(&b, x, y, &lon, &lat), 0);
        double x2, y2;
        ASSERT_EQ(gdt_dutch_forward(&b, lon, lat, &x2, &y2), 0);
        EXPECT_LE(std::fabs(x2 - x) + std::fabs(y2 - y), 1e-4);
    }
}

// The geographic point of UTM coordinates on the International 1924 ellipsoid.
void geographic_of(int zone, double north, double east, double *lon, double *lat) {
    TranmercBlock tm{};
    tm.zone = zone;
    tm.hemisphere = 'N';
    tm.radius = intl_a;
    tm.eccentricity = 0.08199188997903;
    ASSERT_EQ(gdt_utm_init(&tm, nullptr), 0);
    ASSERT_EQ(gdt_tranmerc_backward(&tm, east, north, lon, lat), 0);
}

TEST(NationalGridsTest, DanishGridsGiveThePublishedValues) {
    // At each forward table's origins the regional coordinates are its constant terms.
    struct Telling {
        int grid, zone;
        double north, east, regional_north, regional_east;
    };
    const Telling telling[] = {
        {1, 32, 6211357.565339, 535887.734971, 179608.42195, 259885.74773},
        {'j', 32, 6211357.565339, 535887.734971, 179608.42195, 259885.74773},
        {2, 32, 6143171.658806, 679082.320128, 108580.1864, 118032.75921},
        {3, 33, 6109645.68068, 495134.215516, 52222.355954, 47875.457674},
        {'b', 33, 6109645.68068, 495134.215516, 52222.355954, 47875.457674},
    };
    for (const Telling &t : telling) {
        SCOPED_TRACE(t.grid);
        double n, e;
        ASSERT_EQ(gdt_danish_uts_poly(t.north, t.east, &n, &e, t.grid, 1, 0), 0);
        EXPECT_EQ(n, t.regional_north);
        EXPECT_EQ(e, t.regional_east);
        // Through the projection: from the geographic point of those UTM coordinates.
        DanishUtsBlock b{t.grid, 0};
        ASSERT_EQ(gdt_danish_uts_init(&b, nullptr), 0);
        double lon, lat, x, y;
        geographic_of(t.zone, t.north, t.east, &lon, &lat);
        ASSERT_EQ(gdt_danish_uts_forward(&b, lon, lat, &x, &y), 0);
        // (The transverse Mercator series invert each other to half a millimetre.)
        EXPECT_NEAR(x, t.regional_east, 1e-3);
        EXPECT_NEAR(y, t.regional_north, 1e-3);
        double lon2, lat2;
        ASSERT_EQ(gdt_danish_uts_backward(&b, x, y, &lon2, &lat2), 0);
        EXPECT_NEAR(lon2, lon, 1e-10);
        EXPECT_NEAR(lat2, lat, 1e-10);
    }
}

TEST(NationalGridsTest, DanishGridsRoundTripOverTheirLand) {
    struct Land {
        int grid;
        double lon_min, lon_max, lat_min, lat_max;
    };
    const Land lands[] = {
        {1, 8.1, 10.6, 55.0, 57.4}, {2, 11.0, 12.6, 54.7, 56.1}, {3, 14.7, 15.2, 54.98, 55.3}};
    for (const Land &l : lands) {
        DanishUtsBlock b{l.grid, 0};
        for (const Point3 &p : region(l.lon_min, l.lon_max, l.lat_min, l.lat_max, 6)) {
            double x, y, lon, lat;
            ASSERT_EQ(gdt_danish_uts_forward(&b, p[0] * deg, p[1] * deg, &x, &y), 0)
                << l.grid << " " << p[0] << " " << p[1];
            ASSERT_EQ(gdt_danish_uts_backward(&b, x, y, &lon, &lat), 0);
            EXPECT_NEAR(lon, p[0] * deg, 1e-9);
            EXPECT_NEAR(lat, p[1] * deg, 1e-9);
        }
    }
}

TEST(NationalGridsTest, DanishGridsRefuseWhatTheyCannotConvert) {
    double n = 7, e = 7, x = 7, y = 7, lon = 7, lat = 7;
    // Outside the window (exclusive bounds): nothing is written.
    EXPECT_EQ(gdt_danish_uts_poly(5900000, 535000, &n, &e, 1, 1, 0), -2);
    EXPECT_EQ(gdt_danish_uts_poly(5900000.001, 535000, &n, &e, 1, 1, 0), -1); // far corner
    n = e = 7;
    EXPECT_EQ(gdt_danish_uts_poly(6200000, 1000000, &n, &e, 2, 1, 0), -2);
    EXPECT_EQ(gdt_danish_uts_poly(500000, 0, &n, &e, 1, -1, 0), -2);
    EXPECT_EQ(gdt_danish_uts_poly(100000, -50000, &n, &e, 3, -1, 0), -2);
    EXPECT_EQ(n, 7);
    // Unknown grid or no direction.
    EXPECT_EQ(gdt_danish_uts_poly(6211357, 535887, &n, &e, 4, 1, 0), -1);
    EXPECT_EQ(gdt_danish_uts_poly(6211357, 535887, &n, &e, 1, 0, 0), -1);
    EXPECT_EQ(n, 7);
    DanishUtsBlock fourth{4, 0};
    EXPECT_EQ(gdt_danish_uts_forward(&fourth, 9 * deg, 56 * deg, &x, &y), -1);
    EXPECT_EQ(gdt_danish_uts_backward(&fourth, 100000, 200000, &lon, &lat), -1);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(lon, 7);
    // Towards the corner of the window the two polynomials part: a back-conversion that misses
    // by 0.06 or more is reported with -1, the converted point still written.
    int below = 0, above = 0;
    for (double east = 470000; east >= 400000; east -= 2500) {
        const double north = 6040000;
        double rn, re, bn, be;
        const int status = gdt_danish_uts_poly(north, east, &rn, &re, 1, 1, 0);
        gdt_danish_uts_poly(rn, re, &bn, &be, 1, -1, 0);
        const double miss = std::fmax(std::fabs(bn - north), std::fabs(be - east));
        EXPECT_EQ(status, miss < 0.06 ? 0 : -1) << east << " misses by " << miss;
        (miss < 0.06 ? below : above) += 1;
        EXPECT_TRUE(std::isfinite(rn) && std::isfinite(re));
        // The backward of that point converts too, and reports the same.
        DanishUtsBlock b{1, 0};
        ASSERT_EQ(gdt_danish_uts_poly(rn, re, &bn, &be, 1, -1, 0) == 0 ? 0 : -1,
                  gdt_danish_uts_backward(&b, re, rn, &lon, &lat));
    }
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
}

TEST(NationalGridsTest, DanishEastingsCanBeNegative) {
    DanishUtsBlock plain{1, 0}, negative{1, 1};
    double x, y, xn, yn, lon, lat;
    ASSERT_EQ(gdt_danish_uts_forward(&plain, 9.5 * deg, 56.2 * deg, &x, &y), 0);
    ASSERT_EQ(gdt_danish_uts_forward(&negative, 9.5 * deg, 56.2 * deg, &xn, &yn), 0);
    ASSERT_GT(x, 0);
    EXPECT_EQ(xn, -x);
    EXPECT_EQ(yn, y);
    ASSERT_EQ(gdt_danish_uts_backward(&negative, xn, yn, &lon, &lat), 0);
    EXPECT_NEAR(lon, 9.5 * deg, 1e-10);
    EXPECT_NEAR(lat, 56.2 * deg, 1e-10);
    // Bornholm given by letter uses zone 33 like grid 3.
    DanishUtsBlock three{3, 0}, letter{'b', 0};
    double x3, y3, xb, yb;
    ASSERT_EQ(gdt_danish_uts_forward(&three, 14.9 * deg, 55.1 * deg, &x3, &y3), 0);
    ASSERT_EQ(gdt_danish_uts_forward(&letter, 14.9 * deg, 55.1 * deg, &xb, &yb), 0);
    EXPECT_EQ(x3, xb);
    EXPECT_EQ(y3, yb);
}

} // namespace
