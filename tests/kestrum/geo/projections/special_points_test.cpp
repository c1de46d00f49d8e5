// Special points, refusals and tolerances of the conic, azimuthal, pseudocylindrical, Cassini
// and oblique Mercator projections: statuses, exact values at the points the formulas treat
// apart, and the limits of each tolerance pinned by cases just inside and just outside it.

#include "geo/projections/albersea.h"
#include "geo/projections/coniced.h"
#include "geo/projections/labordom.h"
#include "geo/projections/lambert.h"
#include "projection_case.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using geo_test::kDeg;
using geo_test::Param;
using geo_test::Projection;

constexpr double kA = 6378137.0;
constexpr double kE = 0.0818191908426215; // WGS84
constexpr double kR = 6371000.0;

// One forward call: its status, and the point (NaN when nothing was written).
struct Out {
    int status;
    double x, y;
};
Out forward(Projection &p, double lon, double lat) {
    Out o{0, NAN, NAN};
    o.status = p.forward(lon, lat, &o.x, &o.y);
    return o;
}
Out backward(Projection &p, double x, double y) {
    Out o{0, NAN, NAN};
    o.status = p.backward(x, y, &o.x, &o.y);
    return o;
}

// Each point's status, for a table of points around a tolerance.
struct StatusCase {
    double lon, lat; // radians
    int status;
};
void expect_statuses(Projection &p, const std::vector<StatusCase> &cases) {
    for (const StatusCase &c : cases) {
        const Out o = forward(p, c.lon, c.lat);
        EXPECT_EQ(o.status, c.status) << c.lon << " " << c.lat;
        if (c.status == GDT_PROJ_OUTSIDE) {
            EXPECT_TRUE(std::isnan(o.x)) << "written at " << c.lon << " " << c.lat;
        } else {
            EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y)) << c.lon << " " << c.lat;
        }
    }
}

TEST(SpecialPoints, AlbersPoleAndPointsOffTheMap) {
    Projection p("albersea",
                 {{"first_paral", 20 * kDeg}, {"second_paral", 60 * kDeg}, {"origin_long", 0.5}},
                 kA, kE);
    // The pole of the ellipsoid comes back as the pole itself, without iterating.
    const Out pole = forward(p, 0.5, M_PI_2);
    ASSERT_EQ(pole.status, GDT_PROJ_OK);
    const Out back = backward(p, pole.x, pole.y);
    EXPECT_EQ(back.status, GDT_PROJ_OK);
    EXPECT_EQ(back.y, M_PI_2);
    // Beyond the pole (q outside +-qp) and on the sphere beyond the arcsine's range the point is
    // off the map: status 1, nothing written.
    EXPECT_EQ(backward(p, 0, pole.y + 1000).status, GDT_PROJ_OUTSIDE);
    Projection sphere("albersea", {{"first_paral", 20 * kDeg}, {"second_paral", 60 * kDeg}}, kR, 0);
    const Out sphere_pole = forward(sphere, 0, M_PI_2);
    ASSERT_EQ(sphere_pole.status, GDT_PROJ_OK);
    const Out off = backward(sphere, 0, sphere_pole.y + 1000);
    EXPECT_EQ(off.status, GDT_PROJ_OUTSIDE);
    EXPECT_TRUE(std::isnan(off.x));
    // Equal parallels make the one-parallel cone.
    Projection one("albersea", {{"first_paral", 35 * kDeg}, {"second_paral", 35 * kDeg}}, kA, kE);
    EXPECT_EQ(static_cast<AlbersBlock *>(one.block())->n, std::sin(35 * kDeg));
}

TEST(SpecialPoints, EquidistantConicParallels) {
    Projection equal("coniced", {{"first_paral", 30 * kDeg}, {"second_paral", 30 * kDeg}}, kA, kE);
    EXPECT_EQ(static_cast<ConicEdBlock *>(equal.block())->n, std::sin(30 * kDeg));
    // Differing by any amount, the two-parallel formula: its n lies between the parallels'
    // sines rather than on the first one's.
    Projection two("coniced", {{"first_paral", 30 * kDeg}, {"second_paral", 30 * kDeg + 1e-6}}, kA,
                   kE);
    EXPECT_NE(static_cast<ConicEdBlock *>(two.block())->n, std::sin(30 * kDeg));
    EXPECT_NEAR(static_cast<ConicEdBlock *>(two.block())->n, std::sin(30 * kDeg), 1e-6);
}

TEST(SpecialPoints, LamconPolesAndUnfoldedLongitudes) {
    Projection p("lamcon2",
                 {{"centre_merid", 170 * kDeg},
                  {"first_paral", 30 * kDeg},
                  {"second_paral", 60 * kDeg},
                  {"centre_lat", 40 * kDeg}},
                 kA, kE);
    // Exactly at the poles the point is projected (the near pole is the apex); up to 1e-12
    // beyond them too; further beyond is off the map.
    expect_statuses(p, {{0, M_PI_2, GDT_PROJ_OK},
                        {0, -M_PI_2, GDT_PROJ_OK},
                        {0, M_PI_2 + 0.9e-12, GDT_PROJ_OK},
                        {0, 90.0000000001 * kDeg, GDT_PROJ_OUTSIDE},
                        {0, -90.0000000001 * kDeg, GDT_PROJ_OUTSIDE}});
    const Out apex = forward(p, 0.3, M_PI_2);
    const Out apex2 = forward(p, -2.0, M_PI_2);
    EXPECT_EQ(apex.x, apex2.x);
    EXPECT_EQ(apex.y, apex2.y);
    // Backward does not fold: 200 degrees comes back as 200 degrees.
    const Out east = forward(p, 200 * kDeg, 45 * kDeg);
    const Out back = backward(p, east.x, east.y);
    EXPECT_NEAR(back.x, 200 * kDeg, 1e-12);
    // A southern cone gives back the longitude too.
    Projection south("lamcon1", {{"scale_factor", 1}, {"centre_lat", -40 * kDeg}}, kA, kE);
    const Out s = forward(south, -0.4, -60 * kDeg);
    const Out sb = backward(south, s.x, s.y);
    EXPECT_NEAR(sb.x, -0.4, 1e-12);
    EXPECT_NEAR(sb.y, -60 * kDeg, 1e-12);
}

TEST(SpecialPoints, LambertSeriesParallels) {
    // Parallels less than a second apart in magnitude: one parallel at their mean, with the
    // table's scale factor; a second or more apart, the parallels decide the scale factor.
    const double p1 = 40 * kDeg, second = M_PI / 180 / 3600;
    Projection close("lambert2",
                     {{"scale_factor", 0.9995},
                      {"first_paral", p1},
                      {"second_paral", p1 + 0.9 * second},
                      {"centre_lat", p1}},
                     kA, kE);
    const auto *b = static_cast<LambertBlock *>(close.block());
    EXPECT_NEAR(b->lat0, p1 + 0.45 * second, 1e-15);
    EXPECT_EQ(b->k0, 0.9995);
    Projection apart("lambert2",
                     {{"scale_factor", 0.9995},
                      {"first_paral", p1},
                      {"second_paral", p1 + 1.1 * second},
                      {"centre_lat", p1}},
                     kA, kE);
    EXPECT_NE(static_cast<LambertBlock *>(apart.block())->k0, 0.9995);
    // A standard parallel at a pole: the initialise operation fails with status 1.
    int status = 0;
    Projection polar("lambert2",
                     {{"scale_factor", 1}, {"first_paral", 40 * kDeg}, {"second_paral", M_PI_2}},
                     kA, kE, &status);
    EXPECT_EQ(status, GDT_PROJ_OUTSIDE);
}

TEST(SpecialPoints, LambertSeriesCylinderAndFolding) {
    // A central parallel of 0 makes the cone a cylinder: easting FE + a k0 dlon.
    Projection cyl("lambert1", {{"false_east", 1000}, {"false_north", 2000}, {"scale_factor", 0.9}},
                   kA, kE);
    const Out o = forward(cyl, 0.25, 0);
    EXPECT_DOUBLE_EQ(o.x, 1000 + kA * 0.9 * 0.25);
    EXPECT_DOUBLE_EQ(o.y, 2000);
    const Out back = backward(cyl, o.x, o.y + 50000);
    EXPECT_EQ(back.status, GDT_PROJ_OK);
    EXPECT_NEAR(back.x, 0.25, 1e-10);
    // Longitudes more than pi from the central meridian are folded first.
    Projection p("lambert1", {{"scale_factor", 1}, {"centre_merid", 0.5}, {"centre_lat", 0.7}}, kA,
                 kE);
    const Out a = forward(p, 0.5 + 3, 0.8), b = forward(p, 0.5 + 3 - 2 * M_PI, 0.8);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    // Beyond the poles the forward refuses the point, while the backward's iteration may pass
    // there on its way.
    expect_statuses(
        p, {{0.5, M_PI_2 + 0.9e-12, GDT_PROJ_OK}, {0.5, M_PI_2 + 1e-11, GDT_PROJ_OUTSIDE}});
}

TEST(SpecialPoints, BipolarCutAndSeam) {
    Projection a("bioconco", {}, kR, 0);
    Projection b("bioconco", {{"centre_merid", -1.2}}, kR, 0);
    // The central meridian moves only the longitude cut.
    for (double lat : {-40.0, 0.0, 45.0}) {
        const Out oa = forward(a, -1.5, lat * kDeg), ob = forward(b, -1.5, lat * kDeg);
        EXPECT_EQ(oa.x, ob.x);
        EXPECT_EQ(oa.y, ob.y);
    }
    // Over the Americas, across the seam between the two cones, every point comes back and
    // neighbouring points a tenth of a degree apart keep nearly the same spacing: the map does
    // not tear where the radius is adjusted.
    for (double lon = -105; lon <= -35; lon += 5) {
        Out prev = forward(a, lon * kDeg, -45 * kDeg);
        double prev_step = 0;
        for (double lat = -44.9; lat <= 65; lat += 0.1) {
            SCOPED_TRACE(testing::Message() << lon << " " << lat);
            const Out o = forward(a, lon * kDeg, lat * kDeg);
            ASSERT_EQ(o.status, GDT_PROJ_OK);
            const Out back = backward(a, o.x, o.y);
            ASSERT_EQ(back.status, GDT_PROJ_OK);
            EXPECT_NEAR(back.x, lon * kDeg, 1e-9);
            EXPECT_NEAR(back.y, lat * kDeg, 1e-9);
            const double step = std::hypot(o.x - prev.x, o.y - prev.y);
            // The spacing bends where the adjustment begins (up to 12 %); a tear doubles it.
            if (prev_step > 0) {
                EXPECT_LT(step, 1.3 * prev_step);
                EXPECT_GT(step, prev_step / 1.3);
            }
            prev = o;
            prev_step = step;
        }
    }
    // The poles take their azimuths without atan2 and come back.
    for (double lat : {M_PI_2, -M_PI_2}) {
        const Out o = forward(a, 0.1, lat);
        ASSERT_EQ(o.status, GDT_PROJ_OK);
        const Out back = backward(a, o.x, o.y);
        EXPECT_NEAR(back.y, lat, 1e-9);
    }
}

TEST(SpecialPoints, AzimuthalEquidistantCentreAndAntipode) {
    Projection p("azimuted",
                 {{"false_east", 100},
                  {"false_north", 200},
                  {"origin_lat", 30 * kDeg},
                  {"origin_long", 10 * kDeg}},
                 kR, 0);
    const Out centre = forward(p, 10 * kDeg, 30 * kDeg);
    EXPECT_EQ(centre.status, GDT_PROJ_OK);
    EXPECT_EQ(centre.x, 100);
    EXPECT_EQ(centre.y, 200);
    const Out antipode = forward(p, -170 * kDeg, -30 * kDeg);
    EXPECT_EQ(antipode.status, GDT_PROJ_ANTIPODE);
    EXPECT_EQ(antipode.x, 100);
    EXPECT_DOUBLE_EQ(antipode.y, 200 + M_PI * kR);
    const Out back = backward(p, 100 + 5e-8, 200);
    EXPECT_EQ(back.x, 10 * kDeg);
    EXPECT_EQ(back.y, 30 * kDeg);
    // The polar ellipsoid, south pole origin: a point at 60 S, 30 degrees from the central
    // meridian, goes out and comes back.
    Projection south("azimuted", {{"origin_lat", -M_PI_2}, {"origin_long", 0.2}}, kA, kE);
    const Out o = forward(south, 0.2 + 30 * kDeg, -60 * kDeg);
    const Out ob = backward(south, o.x, o.y);
    EXPECT_NEAR(ob.x, 0.2 + 30 * kDeg, 1e-12);
    EXPECT_NEAR(ob.y, -60 * kDeg, 1e-9);
    // Its backward folds longitudes into [-pi, pi].
    Projection east("azimuted", {{"origin_lat", 20 * kDeg}, {"origin_long", 170 * kDeg}}, kR, 0);
    const Out e = forward(east, 200 * kDeg, 25 * kDeg);
    EXPECT_NEAR(backward(east, e.x, e.y).x, -160 * kDeg, 1e-12);
}

TEST(SpecialPoints, LambertAzimuthalAntipodeAndCentre) {
    for (double e : {kE, 0.0}) {
        SCOPED_TRACE(e);
        Projection p("lambazea",
                     {{"false_east", 100},
                      {"false_north", 200},
                      {"centre_merid", 10 * kDeg},
                      {"centre_lat", 30 * kDeg}},
                     kA, e);
        const Out antipode = forward(p, -170 * kDeg, -30 * kDeg);
        EXPECT_EQ(antipode.status, GDT_PROJ_ANTIPODE_AREA);
        EXPECT_EQ(antipode.x, 100 + 2 * kA);
        EXPECT_EQ(antipode.y, 200 + 2 * kA);
        // The antipode is taken within 1e-7 rad. Around it the denominator stays below 1e-7
        // for more than 99 microdegree moves: no convergence, nothing written; further away
        // the point is projected.
        EXPECT_EQ(forward(p, -170 * kDeg + 0.9e-7, -30 * kDeg).status, GDT_PROJ_ANTIPODE_AREA);
        EXPECT_EQ(forward(p, -170 * kDeg, -30 * kDeg - 0.9e-7).status, GDT_PROJ_ANTIPODE_AREA);
        const Out close = forward(p, -170 * kDeg + 1.1e-7, -30 * kDeg);
        EXPECT_EQ(close.status, GDT_PROJ_NO_CONVERGENCE);
        EXPECT_TRUE(std::isnan(close.x));
        const Out near = forward(p, -170 * kDeg + 0.1 * kDeg, -30 * kDeg);
        EXPECT_EQ(near.status, GDT_PROJ_OK);
        EXPECT_TRUE(std::isfinite(near.x));
        // Within 1e-7 of the centre the backward returns the origin (exactly on the sphere).
        const Out back = backward(p, 100 + 0.9e-7, 200);
        EXPECT_EQ(back.status, GDT_PROJ_OK);
        EXPECT_EQ(back.x, 10 * kDeg);
        EXPECT_NEAR(back.y, 30 * kDeg, e == 0 ? 0 : 1e-12);
    }
    // The spherical backward folds longitudes; the ellipsoidal one does not.
    Projection sphere("lambazea", {{"centre_merid", 170 * kDeg}, {"centre_lat", 40 * kDeg}}, kR, 0);
    const Out s = forward(sphere, 200 * kDeg, 45 * kDeg);
    EXPECT_NEAR(backward(sphere, s.x, s.y).x, -160 * kDeg, 1e-12);
    Projection ell("lambazea", {{"centre_merid", 170 * kDeg}, {"centre_lat", 40 * kDeg}}, kA, kE);
    const Out el = forward(ell, 200 * kDeg, 45 * kDeg);
    EXPECT_NEAR(backward(ell, el.x, el.y).x, 200 * kDeg, 1e-12);
}

TEST(SpecialPoints, GnomonicHorizon) {
    Projection eq("gnomonic", {{"origin_long", 0.3}}, kR, 0);
    // 90 degrees from the centre (within 1e-10) and beyond: no image.
    expect_statuses(eq, {{0.3 + M_PI_2, 0, GDT_PROJ_OUTSIDE},
                         {0.3 - M_PI_2 + 0.9e-10, 0.2, GDT_PROJ_OUTSIDE},
                         {0.3 + M_PI_2 + 0.5, 0.2, GDT_PROJ_OUTSIDE},
                         {0.3, 1.5707963267, GDT_PROJ_OUTSIDE},
                         {0.3 + M_PI_2 - 1e-6, 0, GDT_PROJ_OK}});
    Projection oblique("gnomonic", {{"origin_lat", 40 * kDeg}}, kR, 0);
    // cos c within 1e-10 of the horizon is refused; just inside it is projected.
    const double horizon = -50 * kDeg; // 90 degrees from the origin along its meridian
    expect_statuses(oblique, {{0, horizon, GDT_PROJ_OUTSIDE},
                              {0, horizon + 0.9e-10, GDT_PROJ_OUTSIDE},
                              {0, horizon + 1.1e-10, GDT_PROJ_OK},
                              {M_PI, 10 * kDeg, GDT_PROJ_OUTSIDE}});
    // A polar aspect's equator is its horizon.
    Projection north("gnomonic", {{"origin_lat", M_PI_2}}, kR, 0);
    expect_statuses(north, {{0.1, 0.9e-10, GDT_PROJ_OUTSIDE}, {0.1, 1e-3, GDT_PROJ_OK}});
    // The polar aspects give the same longitude with or without a false origin, and their
    // backward does not fold it.
    for (double lat1 : {M_PI_2, -M_PI_2}) {
        Projection plain("gnomonic", {{"origin_lat", lat1}, {"origin_long", 170 * kDeg}}, kR, 0);
        Projection shifted("gnomonic",
                           {{"false_east", 5e5},
                            {"false_north", -3e5},
                            {"origin_lat", lat1},
                            {"origin_long", 170 * kDeg}},
                           kR, 0);
        const double lat = lat1 > 0 ? 50 * kDeg : -50 * kDeg;
        const Out a = forward(plain, 200 * kDeg, lat), b = forward(shifted, 200 * kDeg, lat);
        const Out ba = backward(plain, a.x, a.y), bb = backward(shifted, b.x, b.y);
        EXPECT_NEAR(ba.x, bb.x, 1e-12);
        EXPECT_NEAR(ba.x, 200 * kDeg, 1e-12);
    }
}

TEST(SpecialPoints, EckertPolesAndOffTheMap) {
    Projection iv("eckertiv", {{"false_north", 10}}, kR, 0);
    Projection vi("eckertvi", {{"false_north", 10}}, kR, 0);
    // At the poles the equation of Eckert VI starts at its solution: theta = +-pi/2.
    const double c2 = 2 * kR / std::sqrt(2 + M_PI);
    for (double lat : {M_PI_2, -M_PI_2}) {
        const Out o = forward(vi, 1.0, lat);
        EXPECT_EQ(o.status, GDT_PROJ_OK);
        EXPECT_EQ(o.y, 10 + c2 * lat);
        EXPECT_EQ(forward(iv, 1.0, lat).status, GDT_PROJ_OK);
    }
    // Above the map's top or beyond its side edge the backward refuses the point.
    const Out top = forward(iv, 0, M_PI_2);
    EXPECT_EQ(backward(iv, 0, top.y + 1).status, GDT_PROJ_OUTSIDE);
    const Out vtop = forward(vi, 0, M_PI_2);
    EXPECT_EQ(backward(vi, 0, vtop.y + 1).status, GDT_PROJ_OUTSIDE);
}

TEST(SpecialPoints, BonnePoles) {
    // With a pole as the standard parallel, that pole is the apex: no single image, status -2
    // and nothing written; the other pole is projected.
    Projection north("bonne", {{"centre_lat", M_PI_2}}, kA, kE);
    const Out apex = forward(north, 0.3, M_PI_2);
    EXPECT_EQ(apex.status, GDT_PROJ_NO_CONVERGENCE);
    EXPECT_TRUE(std::isnan(apex.x));
    EXPECT_EQ(forward(north, 0.3, M_PI_2 - 0.9e-10).status, GDT_PROJ_NO_CONVERGENCE);
    EXPECT_EQ(forward(north, 0.3, -M_PI_2).status, GDT_PROJ_OK);
    // On the ellipsoid a standard parallel on the equator has no cone; on the sphere it is not
    // refused at set-up.
    int status = 0;
    Projection flat("bonne", {{"centre_lat", 0}}, kA, kE, &status);
    EXPECT_EQ(status, GDT_PROJ_NO_CONVERGENCE);
    Projection flat_sphere("bonne", {{"centre_lat", 0}}, kR, 0, &status);
    EXPECT_EQ(status, GDT_PROJ_OK);
    // The backward of a pole returns the central meridian.
    for (double e : {kE, 0.0}) {
        Projection p("bonne", {{"centre_merid", 0.4}, {"centre_lat", 45 * kDeg}}, kA, e);
        const Out pole = forward(p, 1.2, M_PI_2);
        ASSERT_EQ(pole.status, GDT_PROJ_OK);
        const Out back = backward(p, pole.x, pole.y);
        EXPECT_EQ(back.x, 0.4);
        EXPECT_NEAR(back.y, M_PI_2, 1e-9);
    }
}

TEST(SpecialPoints, CassiniMeridianPolesAndFold) {
    Projection p("cassini",
                 {{"false_east", 1000}, {"centre_merid", 0.2}, {"centre_lat", 50 * kDeg}}, kA, kE);
    // On the central meridian the easting is the false easting; next to it the series hold
    // (no strip of 1e-7 is put on the meridian: 0.9e-7 is 0.36 m here).
    EXPECT_EQ(forward(p, 0.2, 0.9).x, 1000);
    const double n = kA / std::sqrt(1 - kE * kE * std::sin(0.9) * std::sin(0.9));
    EXPECT_NEAR(forward(p, 0.2 + 0.9e-7, 0.9).x, 1000 + n * std::cos(0.9) * 0.9e-7, 1e-6);
    // Near a pole the backward starts from the pole of the northing's sign.
    const Out top = forward(p, 0.2, M_PI_2);
    const Out back = backward(p, 1000, top.y);
    EXPECT_EQ(back.status, GDT_PROJ_OK);
    EXPECT_NEAR(back.y, M_PI_2, 1e-9);
    // The sphere's one-argument arctangent folds points more than 90 degrees from the central
    // meridian back into the near hemisphere.
    Projection sphere("cassini", {}, kR, 0);
    const Out far = forward(sphere, 120 * kDeg, 30 * kDeg);
    EXPECT_LT(far.y, 0);
}

TEST(SpecialPoints, BorneoEquatorAndRoundTrip) {
    Projection p("borneo", {{"scale_factor", 0.99984}}, kA, kE);
    // A grid point whose target isometric latitude is 0 gives the equator at once.
    double x = 0, y = 0;
    for (double lon : {105.0, 109.68552, 115.0}) {
        const Out o = forward(p, lon * kDeg, 0);
        ASSERT_EQ(o.status, GDT_PROJ_OK);
        const Out back = backward(p, o.x, o.y);
        EXPECT_NEAR(back.y, 0, 1e-15) << lon;
        EXPECT_NEAR(back.x, lon * kDeg, 1e-9) << lon;
        x = o.x;
        y = o.y;
    }
    // Round trips over Borneo, both ways.
    for (double lon = 108; lon <= 120; lon += 2)
        for (double lat = -4; lat <= 8; lat += 2) {
            const Out o = forward(p, lon * kDeg, lat * kDeg);
            ASSERT_EQ(o.status, GDT_PROJ_OK);
            const Out back = backward(p, o.x, o.y);
            ASSERT_EQ(back.status, GDT_PROJ_OK);
            EXPECT_NEAR(back.x, lon * kDeg, 1e-9);
            EXPECT_NEAR(back.y, lat * kDeg, 1e-9);
            const Out again = forward(p, back.x, back.y);
            EXPECT_NEAR(again.x, o.x, 1e-4);
            EXPECT_NEAR(again.y, o.y, 1e-4);
        }
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(SpecialPoints, LabordeRefusals) {
    struct Case {
        const char *what;
        double lat0, bearing, k0;
        int status;
    } cases[] = {
        {"bearing 0", -19 * kDeg, 0, 1, GDT_PROJ_NO_CONVERGENCE},
        {"bearing just off 0", -19 * kDeg, 1.1e-10, 1, GDT_PROJ_OK},
        {"bearing pi", -19 * kDeg, M_PI, 1, GDT_PROJ_NO_CONVERGENCE},
        {"bearing -pi", -19 * kDeg, -M_PI, 1, GDT_PROJ_NO_CONVERGENCE},
        {"bearing pi/4", -19 * kDeg, M_PI_4, 1, GDT_PROJ_NO_CONVERGENCE},
        {"bearing -pi/4", -19 * kDeg, -M_PI_4, 1, GDT_PROJ_NO_CONVERGENCE},
        {"bearing 3pi/4", -19 * kDeg, 3 * M_PI_4, 1, GDT_PROJ_NO_CONVERGENCE},
        {"bearing -3pi/4", -19 * kDeg, -3 * M_PI_4, 1, GDT_PROJ_NO_CONVERGENCE},
        {"scale 0", -19 * kDeg, 0.3, 0, GDT_PROJ_NO_CONVERGENCE},
        {"origin on the equator", 0.9e-10, 0.3, 1, GDT_PROJ_NO_CONVERGENCE},
        {"origin just off the equator", 1.1e-10, 0.3, 1, GDT_PROJ_OK},
        {"origin at a pole", -M_PI_2, 0.3, 1, GDT_PROJ_NO_CONVERGENCE},
        {"origin near a pole", -M_PI_2 + 1e-6, 0.3, 1, GDT_PROJ_OK},
    };
    for (const Case &c : cases) {
        int status = -99;
        Projection p("labordom",
                     {{"scale_factor", c.k0},
                      {"origin_lat", c.lat0},
                      {"true_bearing", c.bearing},
                      {"tissot_ind", 1}},
                     kA, kE, &status);
        EXPECT_EQ(status, c.status) << c.what;
    }
    // A Tissot index of 0 keeps only the A' term, with A' = 1/(12 R'^2).
    Projection zero("labordom",
                    {{"scale_factor", 0.9995},
                     {"origin_lat", -19 * kDeg},
                     {"true_bearing", 19 * kDeg},
                     {"tissot_ind", 0}},
                    kA, kE);
    const auto *b = static_cast<LabordeBlock *>(zero.block());
    EXPECT_EQ(b->b3, 0);
    EXPECT_DOUBLE_EQ(b->a3, 1 / (12 * b->r * b->r));
    // A point whose latitude solution lies beyond the poles is not reached.
    const Out back = backward(zero, 0, 3e7);
    EXPECT_EQ(back.status, GDT_PROJ_NO_CONVERGENCE);
}

TEST(SpecialPoints, HotineVariants) {
    const std::vector<Param> equator = {{"scale_factor", 1}, {"azimuth_angl", M_PI_2}};
    Projection b_eq("obmerc_b", equator, kA, kE), c_eq("obmerc_c", equator, kA, kE);
    const std::vector<Param> oblique = {{"false_east", 1000},     {"false_north", 2000},
                                        {"scale_factor", 0.9996}, {"azimuth_angl", 0.6},
                                        {"origin_lat", 0.7},      {"origin_long", -1.5}};
    Projection b_ob("obmerc_b", oblique, kA, kE), c_ob("obmerc_c", oblique, kA, kE);
    for (double lon = -1.6; lon <= -1.4; lon += 0.05)
        for (double lat = 0.6; lat <= 0.8; lat += 0.05) {
            // Along the equator both variants give the same grid ...
            const Out be = forward(b_eq, lon + 1.5, lat - 0.7),
                      ce = forward(c_eq, lon + 1.5, lat - 0.7);
            EXPECT_NEAR(be.x, ce.x, 1e-9);
            EXPECT_NEAR(be.y, ce.y, 1e-9);
            // ... and an oblique line gives grids that differ by a rotation about the origin.
            const Out bo = forward(b_ob, lon, lat), co = forward(c_ob, lon, lat);
            EXPECT_NEAR(std::hypot(bo.x - 1000, bo.y - 2000), std::hypot(co.x - 1000, co.y - 2000),
                        1e-6);
        }
    // The poles take the pole branch and never fail.
    for (double lat : {M_PI_2, -M_PI_2, M_PI_2 - 0.9e-10}) {
        const Out o = forward(b_ob, 0.3, lat);
        EXPECT_EQ(o.status, GDT_PROJ_OK) << lat;
        EXPECT_TRUE(std::isfinite(o.x)) << lat;
    }
    // With the central line along a meridian, a point on the equator 90 degrees of the
    // aposphere from it projects to infinity: status 2, nothing written.
    Projection meridian("obmerc_b", {{"scale_factor", 1}}, kA, kE);
    const double b_const = 1 / std::sqrt(1 - kE * kE); // B of a centre on the equator
    const Out inf = forward(meridian, M_PI_2 / b_const, 0);
    EXPECT_EQ(inf.status, GDT_PROJ_INFINITE);
    EXPECT_TRUE(std::isnan(inf.x));
    // A degenerate ellipsoid leaves no central line: set-up fails instead of giving NaN.
    int status = 0;
    Projection bad("obmerc_b", oblique, kA, 1.2, &status);
    EXPECT_EQ(status, GDT_PROJ_NO_CONVERGENCE);
}

} // namespace
