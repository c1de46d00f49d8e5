// Geocentric conversions, the Bursa-Wolf similarity and the choice of a datum change from the
// shipped tables, checked against PROJ where it can judge.

#include "geo_messages.h"
#include "proj_tools.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/datum.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kestrum_test::Point3;

constexpr double deg = M_PI / 180.0;
constexpr double arcsec = deg / 3600.0;
const GdtEllipsoid wgs84{6378137.0, 0.08181919084262149, 0};

using geo_test::collect;
using geo_test::messages;

TEST(DatumTest, GeocentricConversionsMatchProj) {
    std::vector<Point3> pts;
    for (double lat = -90; lat <= 90; lat += 22.5)
        for (double lon = -180; lon < 180; lon += 50)
            for (double h : {-100.0, 0.0, 8848.0})
                pts.push_back({lon, lat, h});
    const auto xyz = kestrum_test::run_proj_tool("cct", "-d 6 +proj=cart +ellps=WGS84", pts);
    ASSERT_EQ(xyz.size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << pts[i][0] << " " << pts[i][1] << " " << pts[i][2]);
        double x, y, z;
        ASSERT_EQ(gdt_gd_to_xyz(&wgs84, pts[i][0] * deg, pts[i][1] * deg, pts[i][2], &x, &y, &z),
                  0);
        EXPECT_NEAR(x, xyz[i][0], 1e-3);
        EXPECT_NEAR(y, xyz[i][1], 1e-3);
        EXPECT_NEAR(z, xyz[i][2], 1e-3);
        // Both inverses return the point within 0.1 mm. The longitude is compared as a distance
        // along the parallel, which leaves it free at the poles.
        for (auto inverse : {gdt_xyz_to_gd, gdt_xyz_to_gd_2}) {
            double lon, lat, h;
            ASSERT_EQ(inverse(&wgs84, x, y, z, &lon, &lat, &h), 0);
            EXPECT_NEAR(lat, pts[i][1] * deg, 1e-11);
            EXPECT_NEAR(std::remainder(lon - pts[i][0] * deg, 2 * M_PI) * std::cos(lat), 0, 1e-11);
            EXPECT_NEAR(h, pts[i][2], 1e-4);
        }
    }
    // A prime meridian offsets the longitude both ways.
    const GdtEllipsoid paris{wgs84.a, wgs84.e, 2.33722917 * deg};
    double x, y, z, lon, lat, h;
    gdt_gd_to_xyz(&paris, 0.1, 0.7, 10, &x, &y, &z);
    gdt_xyz_to_gd(&wgs84, x, y, z, &lon, &lat, &h);
    EXPECT_NEAR(lon, 0.1 + paris.prime_merid, 1e-14);
    gdt_xyz_to_gd(&paris, x, y, z, &lon, &lat, &h);
    EXPECT_NEAR(lon, 0.1, 1e-14);
}

TEST(DatumTest, BursaWolfKinds) {
    const double x = 4e6, y = 1e6, z = -4.7e6;
    struct Case {
        GdtBursaWolf bw;
        double ex, ey, ez;
    };
    const double k = 1 + 5e-6, r = 2e-6;
    const Case cases[] = {
        {{0, 1, 2, 3, r, r, r, k}, x, y, z},
        {{1, 1, 2, 3, r, r, r, k}, x + 1, y + 2, z + 3},
        {{2, 1, 2, 3, r, 2 * r, 3 * r, k},
         (x - 3 * r * y) * k + 1,
         (3 * r * x + y) * k + 2,
         z * k + 3},
        {{3, 1, 2, 3, r, 2 * r, 3 * r, k},
         (x - 3 * r * y + 2 * r * z) * k + 1,
         (3 * r * x + y - r * z) * k + 2,
         (-2 * r * x + r * y + z) * k + 3},
    };
    for (const Case &c : cases) {
        double ox, oy, oz;
        ASSERT_EQ(gdt_xyz_to_xyz(&c.bw, x, y, z, &ox, &oy, &oz), 0) << c.bw.kind;
        EXPECT_DOUBLE_EQ(ox, c.ex) << c.bw.kind;
        EXPECT_DOUBLE_EQ(oy, c.ey) << c.bw.kind;
        EXPECT_DOUBLE_EQ(oz, c.ez) << c.bw.kind;
    }
    for (int bad : {4, -1}) {
        const GdtBursaWolf bw{bad, 1, 2, 3, 0, 0, 0, 1};
        double ox = 9, oy = 9, oz = 9;
        EXPECT_EQ(gdt_xyz_to_xyz(&bw, x, y, z, &ox, &oy, &oz), -1);
        EXPECT_EQ(ox, 9);
    }

    // Inversion in place, and combining a change with its inverse, give the identity up to
    // second-order terms.
    GdtBursaWolf p{3, -117.8, -51.5, 137.8, 1.5e-6, 2.2e-6, 1.1e-6, 1 - 0.29e-6};
    GdtBursaWolf inv = p, id;
    gdt_bw_invert(&inv, &inv);
    EXPECT_EQ(inv.kind, 3);
    EXPECT_EQ(inv.tx, 117.8);
    EXPECT_EQ(inv.rz, -1.1e-6);
    EXPECT_DOUBLE_EQ(inv.k, 1 / p.k);
    gdt_bw_combine(&p, &inv, &id);
    EXPECT_EQ(id.tx, 0);
    EXPECT_EQ(id.ry, 0);
    EXPECT_DOUBLE_EQ(id.k, 1);
    GdtBursaWolf t{1, 5, 0, 0, 0, 0, 0, 1};
    gdt_bw_combine(&t, &p, &t);
    EXPECT_EQ(t.kind, 3);
    EXPECT_DOUBLE_EQ(t.tx, 5 - 117.8);
    double ox, oy, oz, bx, by, bz;
    gdt_xyz_to_xyz(&p, x, y, z, &ox, &oy, &oz);
    gdt_xyz_to_xyz(&inv, ox, oy, oz, &bx, &by, &bz);
    EXPECT_NEAR(bx, x, 1e-3);
    EXPECT_NEAR(bz, z, 1e-3);

    // The geodetic entry and exit of the change: the similarity after the conversion to
    // geocentric coordinates, and before the conversion back; the inverse change undoes it.
    const double lon = 148.1 * deg, lat = -35.3 * deg, h = 612;
    double gx, gy, gz, ex, ey, ez;
    ASSERT_EQ(gdt_bw_gd_to_xyz(&p, &wgs84, lon, lat, h, &gx, &gy, &gz), 0);
    gdt_gd_to_xyz(&wgs84, lon, lat, h, &ex, &ey, &ez);
    gdt_xyz_to_xyz(&p, ex, ey, ez, &ex, &ey, &ez);
    EXPECT_EQ(gx, ex);
    EXPECT_EQ(gy, ey);
    EXPECT_EQ(gz, ez);
    double blon, blat, bh;
    ASSERT_EQ(gdt_bw_xyz_to_gd(&inv, &wgs84, gx, gy, gz, &blon, &blat, &bh), 0);
    EXPECT_NEAR(blon, lon, 1e-9);
    EXPECT_NEAR(blat, lat, 1e-9);
    EXPECT_NEAR(bh, h, 1e-3);
}

// The change that the tables give from one datum to another.
GdtDatumChange load(const char *s, const char *t, int expected = 0) {
    GdtDatumChange c{};
    EXPECT_EQ(trn_db_datum_ch_load(s, t, &c), expected) << s << " -> " << t;
    return c;
}

TEST(DatumTest, ChoiceOfTheDatumChange) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    // Initialises the library (and its tables).
    const int id = gdt_crelock_coord_sys("WGS84", "GEODETIC", "degrees");
    ASSERT_GT(id, 0);
    gdt_install_error(collect);

    EXPECT_EQ(load("NAD27", "NAD27").method, GDT_DATUM_NONE);
    for (auto [s, t] : {std::pair{"USC_TEST", "WGS84"}, std::pair{"AGD66", "USCX"}}) {
        const GdtDatumChange c = load(s, t);
        EXPECT_EQ(c.method, GDT_DATUM_BURSA_WOLF);
        EXPECT_EQ(c.bw.kind, 0);
        EXPECT_EQ(c.bw.k, 1);
    }
    // The row as written, in radians, with k = 1 + ppm x 1e-6.
    const GdtDatumChange direct = load("AGD66", "WGS84");
    ASSERT_EQ(direct.method, GDT_DATUM_BURSA_WOLF);
    EXPECT_EQ(direct.change, gdt_bw_gd_to_gd);
    EXPECT_EQ(direct.bw.kind, 3);
    EXPECT_EQ(direct.bw.tx, -117.808);
    EXPECT_NEAR(direct.bw.rx, 0.303 * arcsec, 1e-15);
    EXPECT_DOUBLE_EQ(direct.bw.k, 1 - 0.29e-6);
    // Only the reverse row: negated parameters and 1/k.
    const GdtDatumChange reverse = load("WGS84", "AGD66");
    EXPECT_EQ(reverse.bw.tx, 117.808);
    EXPECT_EQ(reverse.bw.rz, -direct.bw.rz);
    EXPECT_DOUBLE_EQ(reverse.bw.k, 1 / direct.bw.k);
    // Only rows to WGS84: the first minus the second, the quotient of the scales.
    const GdtDatumChange nz = load("NZGD49", "WGS84"), de = load("DHDN", "WGS84");
    const GdtDatumChange both = load("NZGD49", "DHDN");
    EXPECT_EQ(both.bw.kind, 3);
    EXPECT_DOUBLE_EQ(both.bw.ty, nz.bw.ty - de.bw.ty);
    EXPECT_DOUBLE_EQ(both.bw.rz, nz.bw.rz - de.bw.rz);
    EXPECT_DOUBLE_EQ(both.bw.k, nz.bw.k / de.bw.k);

    messages.clear();
    load("AGD66", "NO_SUCH_DATUM", -1);
    load("A_DATUM_NAME_OF_20CH", "WGS84", -1);
    ASSERT_EQ(messages.size(), 2u);
    for (const std::string &m : messages)
        EXPECT_EQ(m.substr(0, 1) + m.substr(2), "S:No Datum change exists");

    gdt_install_error(nullptr);
    int del = id;
    gdt_delete_coord_sys(&del);
}

// Geodetic systems in degrees on two datums, transformed through the library, against cs2cs
// given the same seven parameters: PROJ's +towgs84 takes position-vector rotations in
// arc-seconds and the scale change in ppm.
TEST(DatumTest, BursaWolfChangesMatchProj) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    struct Pair {
        const char *source, *target;
        double lon0, lat0; // centre of the test area
    };
    const Pair pairs[] = {
        {"WGS84", "AGD66", 140, -30}, // reverse of the shipped row
        {"OSGB36", "WGS84", -3, 54},  // the shipped row
        {"NZGD49", "DHDN", 10, 50},   // through WGS84
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(testing::Message() << p.source << " -> " << p.target);
        int src = gdt_crelock_coord_sys(p.source, "GEODETIC", "degrees");
        int tgt = gdt_crelock_coord_sys(p.target, "GEODETIC", "degrees");
        ASSERT_GT(src, 0);
        ASSERT_GT(tgt, 0);
        ASSERT_EQ(gdt_set_source(&src), 0);
        ASSERT_EQ(gdt_set_target(&tgt), 0);
        ASSERT_EQ(gdt_inq_trans_status(), 0);

        GdtDatumChange c = load(p.source, p.target);
        ASSERT_EQ(c.method, GDT_DATUM_BURSA_WOLF);
        auto ellipsoid = [](int *id) {
            char attr[64] = "radius", type[4] = "d";
            double a = 0, e = 0;
            gdt_inq_coord_sys(id, "datum", attr, type, &a, sizeof a);
            std::strcpy(attr, "eccentricity");
            gdt_inq_coord_sys(id, "datum", attr, type, &e, sizeof e);
            char text[128];
            std::snprintf(text, sizeof text, "+a=%.17g +es=%.17g", a, e * e);
            return std::string(text);
        };
        char towgs84[256];
        std::snprintf(towgs84, sizeof towgs84, "+towgs84=%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g",
                      c.bw.tx, c.bw.ty, c.bw.tz, c.bw.rx / arcsec, c.bw.ry / arcsec,
                      c.bw.rz / arcsec, (c.bw.k - 1) * 1e6);
        std::vector<Point3> pts;
        for (double dlat = -10; dlat <= 10; dlat += 2.5)
            for (double dlon = -12; dlon <= 12; dlon += 3)
                pts.push_back({p.lon0 + dlon, p.lat0 + dlat, 0});
        const auto expected =
            kestrum_test::cs2cs("+proj=longlat " + ellipsoid(&src) + " " + towgs84,
                                "+proj=longlat " + ellipsoid(&tgt) + " +towgs84=0,0,0", pts);
        ASSERT_EQ(expected.size(), pts.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            double x = pts[i][0], y = pts[i][1], z = 0, xo, yo, zo;
            ASSERT_EQ(gdt_transform(&x, &y, &z, &xo, &yo, &zo), 0);
            EXPECT_NEAR(xo, expected[i][0], 1e-9) << pts[i][0] << " " << pts[i][1];
            EXPECT_NEAR(yo, expected[i][1], 1e-9) << pts[i][0] << " " << pts[i][1];
            // The shift is real: metres, not millimetres.
            EXPECT_GT(std::hypot(xo - x, yo - y), 1e-5);
        }
        gdt_delete_coord_sys(&src);
        gdt_delete_coord_sys(&tgt);
    }
}

} // namespace
