// Transformations between coordinate systems: the current pair, set-up failures, robustness
// modes, whole conversions against PROJ, geocentric systems, resolution and debug output.

#include "geo/geo_internal.h"
#include "geo_messages.h"
#include "proj_tools.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/datum.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kestrum_test::Point3;

constexpr double deg = M_PI / 180.0;

using geo_test::collect;
using geo_test::messages;

// Holds the geodetic lock, collects messages and releases the systems it built.
class TransformTest : public testing::Test {
  protected:
    // The lock is taken before the shared message list and handler are touched. TearDown gives it
    // back last, so the deletions also run under it and still report to the collector.
    void SetUp() override {
        ksm_mutex_begin(&KSM_GLOBAL_GDT_MUTEX);
        messages.clear();
        gdt_install_error(collect);
    }
    void TearDown() override {
        for (int id : ids_)
            gdt_delete_coord_sys(&id);
        gdt_install_error(nullptr);
        ksm_mutex_end(&KSM_GLOBAL_GDT_MUTEX);
    }
    // Makes a system and notes its id for TearDown. With lock false the system can be selected and
    // modified, but a transformation that uses it fails at set-up.
    int system(const char *datum, const char *projection, const char *units, bool lock = true) {
        const int id = lock ? gdt_crelock_coord_sys(datum, projection, units)
                            : gdt_create_coord_sys(datum, projection, units);
        EXPECT_GT(id, 0) << datum << " " << projection;
        ids_.push_back(id);
        return id;
    }
    // Only selects the two systems. The transformation is set up later, when first needed, so a
    // pair that cannot work still passes here and fails at gdt_inq_trans_status or gdt_transform.
    void pair(int source, int target) {
        ASSERT_EQ(gdt_set_source(&source), 0);
        ASSERT_EQ(gdt_set_target(&target), 0);
    }
    // Messages without their level digit, which depends on the message before.
    std::vector<std::string> texts() const {
        // "P2:(trn_init)" becomes "P:(trn_init)"; strings of two characters or fewer are kept
        // whole.
        std::vector<std::string> out;
        for (const std::string &m : messages)
            out.push_back(m.size() > 2 ? m.substr(0, 1) + m.substr(2) : m);
        return out;
    }
    bool said(const std::string &text) const {
        for (const std::string &t : texts())
            if (t == text)
                return true;
        return false;
    }

  private:
    // One entry per system() call, so a definition locked twice, which yields the same id, is also
    // deleted twice.
    std::vector<int> ids_;
};

TEST_F(TransformTest, UtmOnAgd66ToGeographicWgs84MatchesProj) {
    const int amg = system("AGD66", "TMAMG55", "metres");
    const int geo = system("WGS84", "GEODETIC", "degrees");
    pair(amg, geo);
    std::vector<Point3> pts;
    // Both steps are whole numbers and reach their upper limits exactly: nine eastings by nine
    // northings, 81 points.
    for (double e = 200000; e <= 800000; e += 75000)
        for (double n = 5500000; n <= 8500000; n += 375000)
            pts.push_back({e, n, 0});
    GdtDatumChange c{};
    ASSERT_EQ(trn_db_datum_ch_load("AGD66", "WGS84", &c), 0);
    char towgs84[200];
    // PROJ's +towgs84 wants rotations in arc seconds and the scale as parts per million above one,
    // while the loaded change holds radians and a factor: 1.0000001 becomes 0.1. Seventeen digits
    // carry a double through text unchanged. The change was loaded from AGD66 to WGS84, the
    // direction the option describes.
    std::snprintf(towgs84, sizeof towgs84, "+towgs84=%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g",
                  c.bw.tx, c.bw.ty, c.bw.tz, c.bw.rx / deg * 3600, c.bw.ry / deg * 3600,
                  c.bw.rz / deg * 3600, (c.bw.k - 1) * 1e6);
    const auto expected = kestrum_test::cs2cs(
        std::string("+proj=utm +zone=55 +south +a=6378160 +rf=298.25 ") + towgs84,
        "+proj=longlat +datum=WGS84", pts);
    ASSERT_EQ(expected.size(), pts.size());
    // Points are packed as x, y, z triples, so point i starts at 3 * i and 81 points fill 243
    // doubles.
    std::vector<double> in, out(3 * pts.size());
    for (const Point3 &p : pts)
        in.insert(in.end(), p.begin(), p.end());
    int count = static_cast<int>(pts.size());
    ASSERT_EQ(gdt_trans_array(&count, in.data(), out.data()), 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << pts[i][0] << " " << pts[i][1]);
        double x = pts[i][0], y = pts[i][1], z = 0, lon, lat, h;
        ASSERT_EQ(gdt_transform(&x, &y, &z, &lon, &lat, &h), 0);
        // Exact equality: the array call must give the same bits of arithmetic as the single-point
        // call, not just a close answer.
        EXPECT_EQ(lon, out[3 * i]);
        EXPECT_EQ(lat, out[3 * i + 1]);
        // 1 mm on the ground.
        EXPECT_NEAR(lat, expected[i][1], 1e-3 / 111000);
        // A degree of latitude is about 111000 m, so 1 mm is about 9e-9 degrees. A degree of
        // longitude shrinks by the cosine of the latitude, hence the larger allowance.
        EXPECT_NEAR(lon, expected[i][0], 1e-3 / 111000 / std::cos(lat * deg));
    }
    // And back: projected output from geographic input.
    pair(geo, amg);
    for (size_t i = 0; i < pts.size(); ++i) {
        // The height from the forward run goes back in too, because the datum change moves points
        // in three dimensions; with zero instead, the return would begin from another point.
        double lon = out[3 * i], lat = out[3 * i + 1], h = out[3 * i + 2], x, y, z;
        ASSERT_EQ(gdt_transform(&lon, &lat, &h, &x, &y, &z), 0);
        EXPECT_NEAR(x, pts[i][0], 2e-3);
        EXPECT_NEAR(y, pts[i][1], 2e-3);
    }
}

TEST_F(TransformTest, SelectionAndSetUpFailures) {
    // Clears any current pair left by earlier tests; the "No transformation set up" reply below
    // depends on it.
    gdt_i_trans_reset();
    int none = 0;
    double x = 1, y = 2, z = 3, xo = 7, yo = 7, zo = 7;
    EXPECT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), -1);
    EXPECT_EQ(gdt_mod_trans_mode(&none), -1);
    EXPECT_EQ(gdt_inq_trans_status(), 3);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"P:(gdt_transform) No transformation set up",
                                        "P:(gdt_mod_trans_mode) no transformation defined"}));

    int bad = 398;
    messages.clear();
    EXPECT_EQ(gdt_set_source(&bad), -1);
    EXPECT_EQ(gdt_set_target(&bad), -1);
    EXPECT_EQ(gdt_inq_source(), 0);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"P:(gdt_set_source) bad id", "P:(gdt_set_target) bad id"}));

    // An unlocked system cannot be transformed; the failure sticks to the pair.
    const int geo = system("WGS84", "GEODETIC", "degrees");
    const int utm = system("WGS84", "NUTM31", "metres", false);
    pair(geo, utm);
    EXPECT_EQ(gdt_inq_source(), geo);
    EXPECT_EQ(gdt_inq_target(), utm);
    messages.clear();
    EXPECT_EQ(gdt_inq_trans_status(), 3);
    EXPECT_TRUE(said("P:Cannot transform with unlocked coord_sys"));
    EXPECT_TRUE(said("S:(trn_init)"));
    messages.clear();
    EXPECT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), -1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"P:(gdt_transform) Bad transformation"}));
    EXPECT_EQ(xo, 7);

    messages.clear();
    EXPECT_EQ(gdt_trans_polyline(), -1);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"S3:function gdt_trans_polyline is NOT implemented"}));

    // Deleting a system forgets its transformations and the current pair.
    int id = system("NAD27", "GEODETIC", "degrees");
    pair(id, geo);
    // The inquiry forces the set-up, so the deletion has a working transformation to forget.
    EXPECT_EQ(gdt_inq_trans_status(), 0);
    const int again = gdt_crelock_coord_sys("NAD27", "GEODETIC", "degrees");
    EXPECT_EQ(again, id);
    int del = id;
    // The id was locked twice, yet this one deletion is enough to drop the pair; TearDown deletes
    // it once more.
    gdt_delete_coord_sys(&del);
    EXPECT_EQ(gdt_inq_source(), 0);
    messages.clear();
    EXPECT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), -1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"P:(gdt_transform) No transformation set up"}));
}

// Points carried along lines of equal northing with the terms of their northing kept from one to
// the next come out as each carried alone, to the bit, failures (beyond the pole) included; the
// terms follow a change of northing, and of transformation.
TEST_F(TransformTest, PointsOfALineShareTheTermsOfTheirNorthing) {
    const char *pairs[][2] = {{"NUTM56", "NUTM55"}, {"SUTM55", "GEODETIC"}, {"NUTM31", "NUTM32"}};
    // The first northing comes back after a neighbour 30 m away, so terms kept too long would
    // show. 10050000 is beyond the pole in the northern zones, where the pole lies near 9997965 m.
    // 0.0 and -0.0 compare equal but differ in their bits, so terms kept for one must still give
    // the other's exact result.
    const double northings[] = {5000000.0, 4999970.0, 5000000.0, 10050000.0, 0.0, -0.0, 9999000.0};
    const double eastings[] = {100000.0, 220000.5, 500000.0, 880000.0, -3e6};
    // Declared outside the loop, so the terms of one transformation are still held when the next
    // begins and must be recognised as stale.
    kestrum::geo::LineTerms line;
    for (const auto &names : pairs) {
        SCOPED_TRACE(std::string(names[0]) + " to " + names[1]);
        pair(system("WGS84", names[0], "natural"), system("WGS84", names[1], "natural"));
        int mode = 1;
        gdt_mod_trans_mode(&mode);
        const kestrum::geo::SharedTransformation *shared = kestrum::geo::shared_transformation();
        ASSERT_NE(shared, nullptr);
        int failures = 0;
        for (double y : northings)
            for (double x : eastings) {
                // Both sets start at -1, so if only one form of the call writes outputs on
                // failure, the comparison shows it.
                double alone[3] = {-1, -1, -1}, in_line[3] = {-1, -1, -1};
                const int a = kestrum::geo::shared_transform(shared, x, y, 0.0, &alone[0],
                                                             &alone[1], &alone[2]);
                const int b = kestrum::geo::shared_transform(shared, &line, x, y, 0.0, &in_line[0],
                                                             &in_line[1], &in_line[2]);
                EXPECT_EQ(a, b) << x << " " << y;
                // Bytes are compared because == would take 0.0 and -0.0 as equal, and a NaN as
                // unequal to itself.
                EXPECT_EQ(std::memcmp(alone, in_line, sizeof alone), 0) << x << " " << y;
                failures += a != 0;
            }
        EXPECT_GT(failures, 0);
    }
}

// Estimates of two points of a line lie within their bound of the points carried exactly, with
// room to spare, wherever they are given: from one transverse Mercator into another, across a
// datum change too and with a grid that grows westward and southward; the bound is a few
// millimetres. None is given where either point is not carried (beyond the pole) or lies too far
// from a central meridian, nor into a geographic system.
TEST_F(TransformTest, EstimatesOfPointsLieWithinTheirBound) {
    struct Pair {
        const char *from_datum, *from, *to_datum, *to;
        bool estimates;
    };
    const Pair pairs[] = {{"WGS84", "NUTM55", "WGS84", "NUTM56", true},
                          {"WGS84", "SUTM31", "WGS84", "SUTM28", true},
                          {"AGD66", "SUTM55", "WGS84", "SUTM54", true},
                          {"WGS84", "NUTM55", "WGS84", "GEODETIC", false}};
    kestrum::geo::LineTerms line;
    for (const Pair &p : pairs) {
        SCOPED_TRACE(std::string(p.from) + " to " + p.to);
        pair(system(p.from_datum, p.from, "natural"), system(p.to_datum, p.to, "natural"));
        int mode = 1;
        gdt_mod_trans_mode(&mode);
        const kestrum::geo::SharedTransformation *shared = kestrum::geo::shared_transformation();
        ASSERT_NE(shared, nullptr);
        int given = 0, refused = 0;
        double worst = 0;
        // 41 northings by 99 eastings make 4059 point pairs for each transformation. The ranges
        // run past the pole and far from the central meridian so that refusals occur.
        for (double y = -50000; y <= 10100000; y += 253000)
            for (double x = -2.5e6; x <= 3.5e6; x += 61000) {
                // Both points lie on the one northing y, 1930.5 apart, since an estimate covers
                // two points of a line.
                const double at[2] = {x, x + 1930.5};
                // Starting at -1 makes a bound that was not written fail the check for a positive
                // one.
                double ex[2], ey[2], bound = -1;
                if (!kestrum::geo::shared_estimate(shared, &line, at, y, ex, ey, &bound)) {
                    ++refused;
                    continue;
                }
                ++given;
                ASSERT_GT(bound, 0.0);
                ASSERT_LT(bound, 0.01);
                for (int k = 0; k < 2; ++k) {
                    double ox = 0, oy = 0, oz = 0;
                    ASSERT_EQ(kestrum::geo::shared_transform(shared, at[k], y, 0.0, &ox, &oy, &oz),
                              0)
                        << at[k] << " " << y;
                    // Errors are kept as fractions of the bound. With a bound under 0.01 and a
                    // worst fraction under 1e-3, an estimate is off by less than 0.00001.
                    worst = std::max(
                        {worst, std::fabs(ox - ex[k]) / bound, std::fabs(oy - ey[k]) / bound});
                }
            }
        EXPECT_LT(worst, 1e-3);
        // For the geographic target no estimate is given, so worst stays 0 and the check above
        // passes by itself; this line is what tests that case.
        EXPECT_EQ(given > 0, p.estimates) << given;
        EXPECT_GT(refused, 0);
    }
    // Refusals are told by the return value and raise no message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(TransformTest, RobustnessModes) {
    const int rad = system("WGS84", "GEODETIC", "radians");
    const int merc = system("WGS84", "MERCATOR", "metres");
    const int utm = system("WGS84", "NUTM31", "metres");
    int m;

    // Geodetic to a projection that takes any longitude: every mode is accepted; the set-up
    // chooses 2 (wrap into [-pi, pi] after the Mercator's cut).
    pair(rad, merc);
    // 5 asks the inquiry for the mode in force and 4 for the default; 1 to 3 ask whether that mode
    // is allowed, answered by 0 or -1.
    m = 5;
    EXPECT_EQ(gdt_inq_trans_mode(&m), 2);
    struct Wrap {
        double lon, expected;
    };
    // Whole turns are removed: 1.5 pi - 2 pi = -0.5 pi, 7 pi - 6 pi = pi, -7.5 pi + 8 pi = 0.5 pi.
    // The upper end stays pi and does not become -pi.
    for (const Wrap &w : {Wrap{1.5 * M_PI, -0.5 * M_PI}, Wrap{7 * M_PI, M_PI},
                          Wrap{-7.5 * M_PI, 0.5 * M_PI}, Wrap{0.25, 0.25}}) {
        double x = w.lon, y = 0.3, z = 0, xo, yo, zo;
        ASSERT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), 0);
        // Mercator easting is the semi-major axis times the longitude, so dividing by 6378137
        // gives back the longitude that reached the projection.
        EXPECT_NEAR(xo / 6378137.0, w.expected, 1e-12) << w.lon;
    }
    for (int mode : {1, 2, 3}) {
        m = mode;
        EXPECT_EQ(gdt_inq_trans_mode(&m), 0) << mode;
    }
    m = 1;
    ASSERT_EQ(gdt_mod_trans_mode(&m), 0);
    double x = 1.5 * M_PI, y = 0.3, z = 0, xo, yo, zo;
    ASSERT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), 0);
    EXPECT_NEAR(xo / 6378137.0, 1.5 * M_PI, 1e-12);

    // Reject mode: a latitude of 1.6 returns 1 and leaves the outputs alone.
    m = 3;
    ASSERT_EQ(gdt_mod_trans_mode(&m), 0);
    m = 5;
    EXPECT_EQ(gdt_inq_trans_mode(&m), 3);
    xo = yo = zo = 42;
    x = 0.1, y = 1.6;
    EXPECT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), 1);
    x = 3.2, y = 0.1;
    EXPECT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), 1);
    EXPECT_EQ(xo, 42);
    EXPECT_EQ(zo, 42);

    // A projection that fails returns its own status.
    messages.clear();
    m = 1;
    ASSERT_EQ(gdt_mod_trans_mode(&m), 0);
    // The Mercator northing is infinite at the pole, and mode 1 lets this latitude reach the
    // projection.
    x = 0.1, y = M_PI_2;
    EXPECT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), 2);
    EXPECT_EQ(messages, std::vector<std::string>{"S3:(gdt_transform) transformation error"});
    // A new number of points sets the transformation up again, with the default mode.
    int points = 1000;
    ASSERT_EQ(gdt_mod_num_points(&points), 0);
    m = 5;
    EXPECT_EQ(gdt_inq_trans_mode(&m), 2);
    EXPECT_EQ(gdt_inq_trans_status(), 0);

    // UTM does not take any longitude: mode 1 is refused; the range follows its cut.
    pair(rad, utm);
    messages.clear();
    m = 1;
    EXPECT_EQ(gdt_mod_trans_mode(&m), -1);
    m = 9;
    EXPECT_EQ(gdt_mod_trans_mode(&m), -1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"P:(gdt_mod_trans_mode) bad trans mode",
                                                 "P:(gdt_mod_trans_mode) unknown trans mode"}));
    m = 4;
    ASSERT_EQ(gdt_mod_trans_mode(&m), 0);
    m = 5;
    EXPECT_EQ(gdt_inq_trans_mode(&m), 2);
    double x1, y1, x2, y2;
    // 190 - 360 = -170, the same meridian. The wrap costs a little rounding, hence the tolerance.
    x = 190 * deg, y = 10 * deg;
    ASSERT_EQ(gdt_transform(&x, &y, &z, &x1, &y1, &zo), 0);
    x = -170 * deg;
    ASSERT_EQ(gdt_transform(&x, &y, &z, &x2, &y2, &zo), 0);
    EXPECT_NEAR(x1, x2, 1e-6);
    // UTM 31's window is [-177, 183]: -178 degrees becomes 182.
    x = 182 * deg;
    ASSERT_EQ(gdt_transform(&x, &y, &z, &x1, &y1, &zo), 0);
    x = -178 * deg;
    ASSERT_EQ(gdt_transform(&x, &y, &z, &x2, &y2, &zo), 0);
    EXPECT_EQ(x1, x2);

    // Projected to geodetic: only mode 1.
    pair(utm, rad);
    for (int mode : {2, 3}) {
        m = mode;
        EXPECT_EQ(gdt_inq_trans_mode(&m), -1);
        EXPECT_EQ(gdt_mod_trans_mode(&m), -1);
    }
    m = 4;
    EXPECT_EQ(gdt_inq_trans_mode(&m), 1);
}

TEST_F(TransformTest, GeocentricSystems) {
    const int gc84 = system("WGS84", "GEOCENTRIC", "metres");
    const int geo84 = system("WGS84", "GEODETIC", "degrees");
    const int gc66 = system("AGD66", "GEOCENTRIC", "metres");
    const GdtEllipsoid wgs84{6378137.0, 0.08181919084262149, 0};
    double X, Y, Z;
    // Angles go in as radians here, while the geo84 system gives and takes degrees.
    gdt_gd_to_xyz(&wgs84, 147.5 * deg, -33.25 * deg, 120, &X, &Y, &Z);

    pair(gc84, geo84);
    double lon, lat, h;
    ASSERT_EQ(gdt_transform(&X, &Y, &Z, &lon, &lat, &h), 0);
    EXPECT_NEAR(lon, 147.5, 1e-12);
    EXPECT_NEAR(lat, -33.25, 1e-12);
    EXPECT_NEAR(h, 120, 1e-6);

    pair(geo84, gc84);
    double x2, y2, z2;
    ASSERT_EQ(gdt_transform(&lon, &lat, &h, &x2, &y2, &z2), 0);
    EXPECT_NEAR(x2, X, 1e-6);
    EXPECT_NEAR(z2, Z, 1e-6);

    // Geocentric to geocentric across datums is the similarity itself, to the rounding of the
    // trip through geodetic coordinates.
    pair(gc84, gc66);
    GdtDatumChange c{};
    // Loaded in the same direction as the pair, so applying the change directly to X, Y, Z gives
    // the expected point.
    ASSERT_EQ(trn_db_datum_ch_load("WGS84", "AGD66", &c), 0);
    double ex, ey, ez;
    gdt_xyz_to_xyz(&c.bw, X, Y, Z, &ex, &ey, &ez);
    ASSERT_EQ(gdt_transform(&X, &Y, &Z, &x2, &y2, &z2), 0);
    EXPECT_NEAR(x2, ex, 1e-6);
    EXPECT_NEAR(y2, ey, 1e-6);
    EXPECT_NEAR(z2, ez, 1e-6);
}

TEST_F(TransformTest, Resolution) {
    // Both systems are unlocked and could not be transformed, yet the resolution is answered: it
    // needs only the selected pair.
    int utm = system("WGS84", "SUTM55", "metres", false);
    int geo = system("WGS84", "GEODETIC", "degrees", false);
    double r = 30;
    ASSERT_EQ(gdt_mod_coord_sys(&utm, "resolution", "resolution", "d", &r), 0);
    pair(utm, geo);
    const double metres_per_degree = 6378137.0 * deg;
    struct Case {
        int unit;
        double expected;
    };
    // One degree is 6378137 * pi / 180, about 111319.49 m. So 30 m is about 0.0002695 degrees for
    // unit 1 and 0.0000047 radians for unit 3; units 0 and 2 both give metres here.
    for (const Case &c :
         {Case{0, 30}, Case{1, 30 / metres_per_degree}, Case{2, 30}, Case{3, 30 / 6378137.0}}) {
        int unit = c.unit;
        EXPECT_NEAR(gdt_i_get_resolution(&unit), c.expected, 1e-12 * c.expected) << c.unit;
    }
    // The geodetic side wins when its resolution covers more ground.
    r = 0.001; // degrees: 111 m
    ASSERT_EQ(gdt_mod_coord_sys(&geo, "resolution", "resolution", "d", &r), 0);
    int unit = 2;
    EXPECT_NEAR(gdt_i_get_resolution(&unit), 0.001 * metres_per_degree, 1e-6);
    unit = 0;
    EXPECT_NEAR(gdt_i_get_resolution(&unit), 0.001 * metres_per_degree, 1e-6);
    unit = 7;
    messages.clear();
    EXPECT_EQ(gdt_i_get_resolution(&unit), -1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"P:bad res. unit"}));
}

TEST_F(TransformTest, DebugSummary) {
    gdt_i_trans_reset();
    const int a = system("WGS84", "GEODETIC", "degrees");
    const int b = system("WGS84", "NUTM31", "metres");
    pair(a, b);
    // Forces the set-up of the first pair. The second is selected but not asked about, so the
    // summary shows status -1 for it.
    ASSERT_EQ(gdt_inq_trans_status(), 0);
    pair(b, a);
    const std::string out = kestrum_test::capture_library_output([] { gdt_i_trans_debug(16); });
    char expected[512];
    // Ids depend on what was created before, so they are filled in: the current pair first, then
    // the transformations in the order they were selected.
    std::snprintf(expected, sizeof expected,
                  " --- TRANSFORMATION SUMMARY INFO\n Current : %d -> %d"
                  "\n Trans : %d -> %d\n status = 0\n Modes (pre,post,inner) = (0, 0, 1)"
                  "\n Trans : %d -> %d ** Current **\n status = -1"
                  "\n Modes (pre,post,inner) = (0, 0, 4)",
                  b, a, a, b, b, a);
    EXPECT_EQ(out, expected);
    const std::string info = kestrum_test::capture_library_output([] { gdt_i_trans_debug(8); });
    EXPECT_EQ(info.rfind(" --- TRANSFORMATION INFO", 0), 0u) << info;
    EXPECT_NE(info.find("\n Current trans"), std::string::npos);
    EXPECT_NE(info.find("\n Datum change type = none"), std::string::npos);
}

} // namespace
