/*
 * Checks conversions between mathematical and geographic directions, vector interpolation on the
 * unit sphere, and the matching of foreign projection parameters to projection and datum codes.
 * Mathematical azimuths are radians counted from east towards north; geographic ones are degrees
 * clockwise from north. The matching tests run tables of cases through the library's lookups,
 * which answer RAW for both codes when nothing fits.
 */
#include "kestrum/geo/directions.h"
#include "kestrum/geo/foreign_projections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unistd.h>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(Directions, ConventionsMeetAtNorthAndEastWithoutWrappingTheEnds) {
    struct Case {
        double math;
        double geog;
    } to_geog[] = {{0, 90}, {kPi / 2, 360}, {kPi, 270}, {-kPi / 2, 180}, {3 * kPi / 4, 315}};
    // The geographic azimuth is 90 degrees minus the mathematical one, brought into one turn: 3 pi
    // / 4 is 135 degrees, giving -45 and so 315. North comes out as 360 and not 0, just as east
    // comes back as 2 pi below.
    for (const Case &c : to_geog) {
        double az = -1, el = -1;
        geom_az_el_to_geog(c.math, 0.5, &az, &el);
        EXPECT_NEAR(az, c.geog, 1e-12) << c.math;
        EXPECT_NEAR(el, 0.5 * 180 / kPi, 1e-12);
    }
    struct Back {
        double geog;
        double math;
    } to_math[] = {
        {0, kPi / 2}, {90, 2 * kPi}, {180, 3 * kPi / 2}, {-90, kPi}, {720 + 45, kPi / 4}};
    for (const Back &c : to_math) {
        double az = -1, el = -1;
        geog_az_el_to_geom(c.geog, 100, &az, &el);
        EXPECT_NEAR(az, c.math, 1e-12) << c.geog;
        EXPECT_NEAR(el, 100 * kPi / 180, 1e-12); // never wrapped
    }
    double az = 0, el = 0;
    geog_az_el_to_geom(0, 90, &az, &el);
    EXPECT_DOUBLE_EQ(el, kPi / 2);
}

// A sun azimuth of many turns, as an algorithm may hold, comes back within a turn; an infinite
// one gives no number. Each runs in a child that an alarm ends should the wrap not.
int wrapped_directions() {
    // The alarm's signal ends the process after ten seconds, so an endless wrap shows up as a
    // failed exit and does not hang the run.
    alarm(10);
    const double inf = std::numeric_limits<double>::infinity();
    // Wrapping by repeated subtraction would not do: 1e300 - 360 is still 1e300, and 4e17 would
    // take about 1e15 steps.
    for (double geog : {1e300, -1e300, 4e17 + 45}) {
        double az = -1, el = -1;
        geog_az_el_to_geom(geog, 10, &az, &el);
        // Written as a negated range, so that a NaN fails as well.
        if (!(az >= 0 && az <= 2 * kPi))
            return 1;
        geom_az_el_to_geog(-geog, 0.1, &az, &el);
        if (!(az >= 0 && az <= 360))
            return 2;
    }
    double az = 0, el = 0;
    geog_az_el_to_geom(inf, 10, &az, &el);
    if (!std::isnan(az))
        return 3;
    geom_az_el_to_geog(-inf, 0.1, &az, &el);
    // The codes 1 to 4 tell which check failed; only 0 passes the death test.
    return std::isnan(az) ? 0 : 4;
}

TEST(DirectionsDeathTest, AnglesOfManyTurnsWrapAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(wrapped_directions()), testing::ExitedWithCode(0), "");
}

TEST(Directions, VectorsAndInterpolation) {
    Vector3d v = polar3d_to_vector3d({0, 0});
    EXPECT_DOUBLE_EQ(v.x, 1);
    EXPECT_DOUBLE_EQ(v.y, 0);
    EXPECT_DOUBLE_EQ(v.z, 0);
    v = polar3d_to_vector3d({0, kPi / 2});
    EXPECT_NEAR(v.x, 0, 1e-15);
    EXPECT_DOUBLE_EQ(v.z, 1);

    // Azimuths from a vector lie in [0, 2 pi), so due south is 3 pi / 2 and not -pi / 2.
    Polar3d south = vector3d_to_polar3d({0, -1, 0});
    EXPECT_DOUBLE_EQ(south.azimuth, 3 * kPi / 2);
    EXPECT_DOUBLE_EQ(south.elevation, 0);
    EXPECT_DOUBLE_EQ(vector3d_to_polar3d({1, 0, 0}).azimuth, 0);
    // A z one rounding step above 1 still gives straight up, not NaN.
    EXPECT_DOUBLE_EQ(vector3d_to_polar3d({0, 0, std::nextafter(1.0, 2.0)}).elevation, kPi / 2);

    Polar3d p0{-kPi / 4, 0.3}, p1{kPi / 2, 0.8};
    Polar3d at0 = interpolate_polar3d(p0, p1, 0);
    EXPECT_NEAR(at0.azimuth, 7 * kPi / 4, 1e-12); // brought into [0, 2 pi)
    EXPECT_NEAR(at0.elevation, 0.3, 1e-12);
    Polar3d at1 = interpolate_polar3d(p0, p1, 1);
    EXPECT_NEAR(at1.azimuth, kPi / 2, 1e-12);
    EXPECT_NEAR(at1.elevation, 0.8, 1e-12);
    // Halfway between east and north on the horizon lies north-east, along the chord.
    Polar3d half = interpolate_polar3d({0, 0}, {kPi / 2, 0}, 0.5);
    EXPECT_NEAR(half.azimuth, kPi / 4, 1e-12);

    // The weighted point is (0.5, 0.5, 0), of length 0.707; dividing by that length brings it back
    // to the unit sphere.
    Vector3d n = interpolate_vector3d({1, 0, 0}, {0, 1, 0}, 0.5, 0.5, 0);
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1, 1e-15);
    EXPECT_NEAR(n.x, std::sqrt(0.5), 1e-15);
    // Per axis weights: only y moves towards b.
    Vector3d y_only = interpolate_vector3d({1, 0, 0}, {0, 1, 0}, 0, 1, 0);
    // x keeps its 1 and y moves fully to 1, and scaling (1, 1, 0) to length one gives 0.707 each.
    EXPECT_NEAR(y_only.x, std::sqrt(0.5), 1e-15);
    // Opposite directions at one half have no direction between them: no NaN comes out.
    Vector3d none = interpolate_vector3d({1, 0, 0}, {-1, 0, 0}, 0.5, 0.5, 0.5);
    // The weighted point is the zero vector, and dividing by its length would be 0 / 0.
    EXPECT_FALSE(std::isnan(none.x) || std::isnan(none.y) || std::isnan(none.z));
}

TEST(Directions, Cotangent) {
    // Zero and NaN both give this large finite number, so a caller gets neither infinity nor NaN.
    EXPECT_EQ(cot(0), 9999999.0);
    EXPECT_EQ(cot(std::nan("")), 9999999.0);
    EXPECT_NEAR(cot(kPi / 4), 1, 1e-15);
    EXPECT_NEAR(cot(kPi / 3), 1 / std::sqrt(3.0), 1e-15);
}

// Takes p by value, because albea2proj gets a pointer to it and the case table has to stay as it
// is.
std::string albers(AlbersParameters p, bool *matched) {
    // Both buffers start as "x", so a code that was not written would show up in the comparison.
    char projection[32] = "x", datum[6] = "x";
    *matched = albea2proj(&p, projection, datum);
    return std::string(projection) + "/" + datum;
}

TEST(ForeignProjections, AlbersBestMatchFirstOfEqualCounts) {
    struct Case {
        const char *what;
        AlbersParameters p;
        bool matched;
        const char *want;
    } cases[] = {
        {"two shared values pick the first row with two",
         {1e7, 5e6, 9, 9, 9, 9, 9},
         true,
         "ALAUS/NAD27"},
        {"exact ALALASKA beats ALALASK2 which comes first",
         {-4943910.68, 0.0, 1.1344640137963142, 0.9599310885968813, 0.0, -2.617993877991494,
          6378206.4},
         true,
         "ALALASKA/NAD27"},
        {"within 1e-6 counts", {0.0000009, 1e6 + 9e-7, 9, 9, 9, 9, 9}, true, "ALNSEA/NAD27"},
        {"seven zeros: three matches, first of equals",
         {0, 0, 0, 0, 0, 0, 0},
         true,
         "ALALASK3/NAD27"},
        {"the datum is NAD27 whatever the axis",
         {0, 1e6, 0.9250245035569947, 1.0646508437165412, 0, 0, 6378388.0},
         true,
         "ALNSEA/NAD27"},
        {"feet entry", {-7624216.25, 3500000.0, 9, 9, 9, 9, 20925832.16}, true, "ALGULFFT/NAD27"},
        {"nothing shared", {1, 2, 3, 4, 5, 6, 7}, false, "RAW/RAW"},
        {"1e-6 apart is not within", {1e7 + 1e-6 * 1.5, 9, 9, 9, 9, 9, 9}, false, "RAW/RAW"},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of what is expected, so a result that was not stored cannot pass.
        bool matched = !c.matched;
        EXPECT_EQ(albers(c.p, &matched), c.want) << c.what;
        EXPECT_EQ(matched, c.matched) << c.what;
    }
}

TEST(ForeignProjections, StatePlaneZones) {
    struct Case {
        int zone;
        bool found;
        const char *projection;
        const char *datum;
    } cases[] = {
        {101, true, "TMALABEF", "NAD27"},  {1501, true, "LM2KANNF", "NAD27"},
        {4904, true, "TMWYO4FT", "NAD27"}, {3800, true, "TMRHODI", "NAD27"},
        {3351, true, "LM2CAL4F", "NAD27"}, {5201, true, "LM2PRV1F", "NAD27"},
        {0, false, "RAW", "RAW"},          {-101, false, "RAW", "RAW"},
        {1503, false, "RAW", "RAW"},
    };
    for (const Case &c : cases) {
        // Eight characters and the terminator fit in projection, and NAD27 with its terminator
        // fills datum exactly. RAW is written for unknown zones too, replacing the "x".
        char projection[10] = "x", datum[6] = "x";
        EXPECT_EQ(state_plane2gdt_code(c.zone, projection, datum), c.found) << c.zone;
        EXPECT_STREQ(projection, c.projection) << c.zone;
        EXPECT_STREQ(datum, c.datum) << c.zone;
    }
}

} // namespace
