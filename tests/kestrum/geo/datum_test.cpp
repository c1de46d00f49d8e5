// Geocentric conversions, the Bursa-Wolf similarity and the choice of a datum change from the
// shipped tables, checked against PROJ where it can judge.

#include "geo_messages.h"
#include "proj_tools.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/datum.h"
#include "kestrum/geo/tables.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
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

namespace {

// The change between two geodetic systems (degrees) of the library at a point on the source
// ellipsoid: longitude, latitude and height out.
bool transform_point(int source, int target, double lon, double lat, double *lon_out,
                     double *lat_out, double *height_out = nullptr) {
    double x = lon, y = lat, z = 0, zo = 0;
    if (gdt_set_source(&source) != 0 || gdt_set_target(&target) != 0)
        return false;
    const bool done = gdt_transform(&x, &y, &z, lon_out, lat_out, &zo) == 0;
    if (height_out)
        *height_out = zo;
    return done;
}

// The distance on the ground between two points (degrees), on a sphere of the Earth's size.
double ground(double lon1, double lat1, double lon2, double lat2) {
    return 6378137.0 * std::hypot((lat1 - lat2) * deg,
                                  std::remainder(lon1 - lon2, 360.0) * deg * std::cos(lat1 * deg));
}

struct EpsgChange {
    std::string key, source, target;
    PJ *op = nullptr;     // longitude first, degrees; the height kept as it is
    PJ *with_h = nullptr; // latitude first, degrees; the height changed through the ellipsoids
    double west = 0, south = 0, east = 0, north = 0;
};

// An operation as PROJ carries it out without keeping the height aside: its pipeline without
// the steps that push the height before the change and pop it after.
PJ *with_height(PJ_CONTEXT *ctx, PJ *op) {
    const char *text = proj_as_proj_string(ctx, op, PJ_PROJ_5, nullptr);
    if (!text)
        return nullptr;
    std::string pipeline = text;
    for (const std::string step : {" +step +proj=push +v_3", " +step +proj=pop +v_3"}) {
        const size_t at = pipeline.find(step);
        if (at != std::string::npos)
            pipeline.erase(at, step.size());
    }
    return proj_create(ctx, pipeline.c_str());
}

// The shipped datum changes with the EPSG transformation that each row names, as PROJ's
// library has it, and its area of use.
std::vector<EpsgChange> epsg_changes(PJ_CONTEXT *ctx) {
    std::vector<EpsgChange> changes;
    char key[GDB_LINE_SIZE];
    std::vector<std::string> keys;
    EXPECT_EQ(gdb_set_table("datumcha"), 0);
    while (gdb_next_name_key(key) == 0)
        keys.emplace_back(key);
    for (const std::string &k : keys) {
        char source[GDB_LINE_SIZE] = "";
        EXPECT_EQ(gdb_set_table("datumcha"), 0);
        EXPECT_EQ(gdb_set_name_key(k.c_str()), 0);
        EXPECT_EQ(gdb_load("source", "s", source), 0) << k;
        int code = 0;
        EXPECT_EQ(std::sscanf(source, "EPSG:%d", &code), 1) << k << ": " << source;
        PJ *op = proj_create(
            ctx, ("urn:ogc:def:coordinateOperation:EPSG::" + std::to_string(code)).c_str());
        EXPECT_NE(op, nullptr) << "PROJ does not know EPSG:" << code;
        if (!op)
            continue;
        EpsgChange c;
        c.key = k;
        c.source = k.substr(0, k.find('>'));
        c.target = k.substr(k.find('>') + 1);
        EXPECT_TRUE(proj_get_area_of_use(ctx, op, &c.west, &c.south, &c.east, &c.north, nullptr))
            << k;
        if (c.east < c.west) // across the antimeridian
            c.east += 360;
        c.op = proj_normalize_for_visualization(ctx, op);
        c.with_h = with_height(ctx, op);
        proj_destroy(op);
        EXPECT_NE(c.op, nullptr) << k;
        EXPECT_NE(c.with_h, nullptr) << k;
        if (c.op && c.with_h)
            changes.push_back(c);
    }
    return changes;
}

// Points over an area of use: a grid of 7 by 7 to its edges.
std::vector<std::array<double, 2>> over(const EpsgChange &c) {
    std::vector<std::array<double, 2>> pts;
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j)
            pts.push_back(
                {c.west + (c.east - c.west) * j / 6, c.south + (c.north - c.south) * i / 6});
    return pts;
}

// Every shipped datum change against the EPSG transformation its row names, carried out by
// PROJ's library over the transformation's area of use: the row as written, its reverse, and
// the changes between two datums that only have rows to WGS84.
TEST(DatumTest, ShippedChangesAreTheirEpsgTransformations) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    const int init = gdt_crelock_coord_sys("WGS84", "GEODETIC", "degrees");
    ASSERT_GT(init, 0);
    PJ_CONTEXT *ctx = proj_context_create();
    const std::vector<EpsgChange> changes = epsg_changes(ctx);
    ASSERT_GE(changes.size(), 10u);
    std::map<std::string, int> systems;
    auto geodetic = [&](const std::string &datum) {
        int &id = systems[datum];
        if (id == 0)
            id = gdt_crelock_coord_sys(datum.c_str(), "GEODETIC", "degrees");
        EXPECT_GT(id, 0) << datum;
        return id;
    };
    for (const EpsgChange &c : changes) {
        SCOPED_TRACE(c.key);
        const int s = geodetic(c.source), t = geodetic(c.target);
        double forward = 0, reverse = 0, height = 0;
        for (const auto &p : over(c)) {
            const PJ_COORD in = proj_coord(p[0], p[1], 0, 0);
            const PJ_COORD want = proj_trans(c.op, PJ_FWD, in);
            double lon = NAN, lat = NAN, h = NAN;
            ASSERT_TRUE(transform_point(s, t, p[0], p[1], &lon, &lat, &h));
            forward = std::fmax(forward, ground(lon, lat, want.lp.lam, want.lp.phi));
            // The point on the source ellipsoid lies off the target's by the change's height.
            const PJ_COORD want_h = proj_trans(c.with_h, PJ_FWD, proj_coord(p[1], p[0], 0, 0));
            height = std::fmax(height, std::fabs(h - want_h.xyz.z));
            // Back from the target datum: our reverse against PROJ's inverse.
            const PJ_COORD back = proj_trans(c.op, PJ_INV, in);
            ASSERT_TRUE(transform_point(t, s, p[0], p[1], &lon, &lat));
            reverse = std::fmax(reverse, ground(lon, lat, back.lp.lam, back.lp.phi));
        }
        std::printf("%s: largest difference from PROJ %.2e m, in height %.2e m, reversed %.2e m\n",
                    c.key.c_str(), forward, height, reverse);
        EXPECT_LT(forward, 1e-3);
        EXPECT_LT(height, 1e-3);
        // The reverse negates the parameters and inverts the scale: exact to the first order,
        // its second-order terms (a rotation times the translation) reach 8 mm for DHDN's
        // rotation of 2.5 seconds and translation of 600 m.
        EXPECT_LT(reverse, 1e-2);
    }
    // Between two datums with rows to WGS84 only: the two rows combined, against PROJ's first
    // transformation followed by the inverse of the second, over the first's area.
    std::map<std::string, const EpsgChange *> to_wgs84;
    for (const EpsgChange &c : changes)
        if (c.target == "WGS84")
            to_wgs84[c.source] = &c;
    double combined = 0;
    for (const auto &[sname, sc] : to_wgs84)
        for (const auto &[tname, tc] : to_wgs84) {
            if (sname == tname)
                continue;
            bool has_row = false;
            for (const EpsgChange &c : changes)
                has_row |= (c.source == sname && c.target == tname) ||
                           (c.source == tname && c.target == sname);
            if (has_row)
                continue;
            SCOPED_TRACE(sname + " > " + tname);
            const int s = geodetic(sname), t = geodetic(tname);
            for (const auto &p : over(*sc)) {
                const PJ_COORD w = proj_trans(sc->op, PJ_FWD, proj_coord(p[0], p[1], 0, 0));
                const PJ_COORD want = proj_trans(tc->op, PJ_INV, w);
                double lon = NAN, lat = NAN;
                ASSERT_TRUE(transform_point(s, t, p[0], p[1], &lon, &lat));
                combined = std::fmax(combined, ground(lon, lat, want.lp.lam, want.lp.phi));
            }
        }
    // The two rows are combined by adding their parameters, again exact to the first order:
    // 3 cm between Tokyo and OSGB36.
    std::printf("changes through WGS84: largest difference from PROJ %.2e m\n", combined);
    EXPECT_LT(combined, 4e-2);
    for (auto &[name, id] : systems)
        gdt_delete_coord_sys(&id);
    for (const EpsgChange &c : changes) {
        proj_destroy(c.op);
        proj_destroy(c.with_h);
    }
    proj_context_destroy(ctx);
    int id = init;
    gdt_delete_coord_sys(&id);
}

} // namespace
