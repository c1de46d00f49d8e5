// The conic, azimuthal, pseudocylindrical, Cassini and oblique Mercator projections against
// PROJ: each case is a row of data (the base projection and its parameters, the same projection
// for PROJ, the area of the test points and the tolerance) and one driver runs them all.

#include "proj_tools.h"
#include "projection_case.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using geo_test::kDeg;
using geo_test::Param;
using kestrum_test::Point3;

struct Ellipsoid {
    double a;
    double rf; // inverse flattening; 0 for a sphere of radius a
    double e() const { return rf == 0 ? 0 : std::sqrt(2 / rf - 1 / (rf * rf)); }
    std::string proj() const {
        char text[80];
        if (rf == 0)
            std::snprintf(text, sizeof text, "+R=%.4f", a);
        else
            std::snprintf(text, sizeof text, "+a=%.4f +rf=%.9f", a, rf);
        return text;
    }
};
constexpr Ellipsoid kGrs80{6378137.0, 298.257222101};
constexpr Ellipsoid kWgs84{6378137.0, 298.257223563};
constexpr Ellipsoid kBessel{6377397.155, 299.1528128};
constexpr Ellipsoid kIntl{6378388.0, 297.0};
constexpr Ellipsoid kSphere{6371000.0, 0};

struct Case {
    const char *what;
    const char *type;
    std::vector<Param> params; // angles in radians
    Ellipsoid ell;
    std::string proj; // the same projection for PROJ, without the ellipsoid
    double lon_min, lon_max, lat_min, lat_max; // test points, degrees
    double tolerance;                          // metres
};

double deg(double d) {
    return d * kDeg;
}

// The central parallel of a Lambert conformal conic with two standard parallels: asin(n).
double central_parallel(double lat1, double lat2, const Ellipsoid &ell) {
    const double e = ell.e(), e2 = e * e;
    auto m = [&](double p) { return std::cos(p) / std::sqrt(1 - e2 * std::sin(p) * std::sin(p)); };
    auto t = [&](double p) {
        return std::tan(M_PI / 4 - p / 2) *
               std::pow((1 + e * std::sin(p)) / (1 - e * std::sin(p)), e / 2);
    };
    return std::asin((std::log(m(lat1)) - std::log(m(lat2))) /
                     (std::log(t(lat1)) - std::log(t(lat2))));
}

// The azimuth of the central line of a Hotine oblique Mercator where it crosses the aposphere's
// equator, from its azimuth at the centre.
double hotine_gamma0(double latc, double alpha, const Ellipsoid &ell) {
    const double e2 = ell.e() * ell.e(), c = std::cos(latc), s = std::sin(latc);
    const double b = std::sqrt(1 + e2 * c * c * c * c / (1 - e2));
    const double d = b * std::sqrt(1 - e2) / (c * std::sqrt(1 - e2 * s * s));
    return std::asin(std::sin(alpha) / d);
}

std::string fmt(const char *format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::vector<Case> cases() {
    const double lambert_lat0 = central_parallel(deg(30), deg(50), kGrs80);
    const double alaska_alpha = deg(323 + 7.0 / 60 + 48.3685 / 3600);
    const double michigan_alpha = deg(337.25556);
    const double michigan_lat = deg(45 + 18.33 / 60);
    return {
        {"Albers, Australia",
         "albersea",
         {{"first_paral", deg(-18)},
          {"second_paral", deg(-36)},
          {"origin_lat", 0},
          {"origin_long", deg(132)}},
         kGrs80,
         "+proj=aea +lat_1=-18 +lat_2=-36 +lat_0=0 +lon_0=132",
         112,
         154,
         -44,
         -10,
         1e-3},
        {"Albers, conterminous USA with a false origin",
         "albersea",
         {{"false_east", 500000},
          {"false_north", -100000},
          {"first_paral", deg(29.5)},
          {"second_paral", deg(45.5)},
          {"origin_lat", deg(23)},
          {"origin_long", deg(-96)}},
         kGrs80,
         "+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96 +x_0=500000 +y_0=-100000",
         -125,
         -67,
         20,
         50,
         1e-3},
        {"Albers, sphere",
         "albersea",
         {{"first_paral", deg(20)},
          {"second_paral", deg(60)},
          {"origin_lat", deg(40)},
          {"origin_long", deg(10)}},
         kSphere,
         "+proj=aea +lat_1=20 +lat_2=60 +lat_0=40 +lon_0=10",
         -30,
         50,
         0,
         80,
         1e-3},
        {"equidistant conic",
         "coniced",
         {{"false_east", 1000},
          {"false_north", 2000},
          {"centre_merid", deg(10)},
          {"centre_lat", deg(40)},
          {"first_paral", deg(20)},
          {"second_paral", deg(60)}},
         kIntl,
         "+proj=eqdc +lat_1=20 +lat_2=60 +lat_0=40 +lon_0=10 +x_0=1000 +y_0=2000",
         -20,
         40,
         10,
         75,
         1e-3},
        {"equidistant conic, southern",
         "coniced",
         {{"centre_merid", deg(-60)},
          {"centre_lat", deg(-32)},
          {"first_paral", deg(-5)},
          {"second_paral", deg(-42)}},
         kGrs80,
         "+proj=eqdc +lat_1=-5 +lat_2=-42 +lat_0=-32 +lon_0=-60",
         -80,
         -35,
         -55,
         10,
         1e-3},
        {"Lambert closed form, one parallel and a scale factor",
         "lamcon1",
         {{"false_east", 750000},
          {"false_north", 650000},
          {"scale_factor", 0.9998},
          {"centre_merid", deg(-77)},
          {"centre_lat", deg(18)}},
         kWgs84,
         "+proj=lcc +lat_1=18 +lat_0=18 +lon_0=-77 +k_0=0.9998 +x_0=750000 +y_0=650000",
         -90,
         -64,
         5,
         31,
         1e-3},
        {"Lambert closed form, two parallels",
         "lamcon2",
         {{"centre_merid", deg(134)},
          {"first_paral", deg(-18)},
          {"second_paral", deg(-36)},
          {"centre_lat", 0}},
         kGrs80,
         "+proj=lcc +lat_1=-18 +lat_2=-36 +lat_0=0 +lon_0=134",
         112,
         154,
         -44,
         -10,
         1e-3},
        {"Lambert closed form, two northern parallels",
         "lamcon2",
         {{"false_east", 4000000},
          {"false_north", 2800000},
          {"centre_merid", deg(10)},
          {"first_paral", deg(35)},
          {"second_paral", deg(65)},
          {"centre_lat", deg(52)}},
         kGrs80,
         "+proj=lcc +lat_1=35 +lat_2=65 +lat_0=52 +lon_0=10 +x_0=4000000 +y_0=2800000",
         -20,
         40,
         30,
         72,
         1e-3},
        {"Lambert series form, one parallel",
         "lambert1",
         {{"false_east", 600000},
          {"false_north", 200000},
          {"scale_factor", 0.99987742},
          {"centre_merid", deg(2.337229167)},
          {"centre_lat", deg(46.8)}},
         kGrs80,
         "+proj=lcc +lat_1=46.8 +lat_0=46.8 +lon_0=2.337229167 +k_0=0.99987742 +x_0=600000 "
         "+y_0=200000",
         -10,
         14,
         43.8,
         49.8,
         1e-3},
        // The radius series ends at the sixth power of the arc: 2 m at 10 degrees from the
        // central parallel, 350 m at 20.
        {"Lambert series form, one parallel, far from the central parallel",
         "lambert1",
         {{"scale_factor", 1}, {"centre_lat", deg(46.8)}},
         kGrs80,
         "+proj=lcc +lat_1=46.8 +lat_0=46.8 +lon_0=0 +k_0=1",
         -10,
         10,
         26.8,
         66.8,
         400},
        {"Lambert series form, two parallels",
         "lambert2",
         {{"false_east", 400000},
          {"false_north", 300000},
          {"scale_factor", 1},
          {"centre_merid", deg(-100)},
          {"centre_lat", lambert_lat0},
          {"first_paral", deg(30)},
          {"second_paral", deg(50)}},
         kGrs80,
         "+proj=lcc +lat_1=30 +lat_2=50 +lat_0=" + fmt("%.15f", lambert_lat0 / kDeg) +
             " +lon_0=-100 +x_0=400000 +y_0=300000",
         -115,
         -85,
         lambert_lat0 / kDeg - 3,
         lambert_lat0 / kDeg + 3,
         1e-3},
        {"Cassini, Soldner Berlin",
         "cassini",
         {{"false_east", 40000},
          {"false_north", 10000},
          {"centre_merid", deg(13.62720366)},
          {"centre_lat", deg(52.41864828)}},
         kBessel,
         "+proj=cass +lat_0=52.41864828 +lon_0=13.62720366 +x_0=40000 +y_0=10000",
         10.7,
         16.6,
         40,
         65,
         1e-3},
        {"Cassini, sphere",
         "cassini",
         {{"centre_merid", deg(-61)}, {"centre_lat", deg(10)}},
         kSphere,
         "+proj=cass +lat_0=10 +lon_0=-61",
         -64,
         -58,
         -20,
         40,
         1e-3},
        {"Lambert azimuthal, Europe",
         "lambazea",
         {{"false_east", 4321000},
          {"false_north", 3210000},
          {"scale_factor", 1},
          {"centre_merid", deg(10)},
          {"centre_lat", deg(52)}},
         kGrs80,
         "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000",
         -30,
         50,
         25,
         80,
         1e-3},
        {"Lambert azimuthal, north polar",
         "lambazea",
         {{"centre_merid", deg(-100)}, {"centre_lat", deg(90)}},
         kWgs84,
         "+proj=laea +lat_0=90 +lon_0=-100",
         -180,
         170,
         20,
         89,
         1e-3},
        {"Lambert azimuthal, south polar",
         "lambazea",
         {{"centre_merid", deg(30)}, {"centre_lat", deg(-90)}},
         kWgs84,
         "+proj=laea +lat_0=-90 +lon_0=30",
         -180,
         170,
         -89,
         -20,
         1e-3},
        {"Lambert azimuthal, equatorial",
         "lambazea",
         {{"centre_merid", deg(20)}},
         kWgs84,
         "+proj=laea +lat_0=0 +lon_0=20",
         -40,
         80,
         -70,
         70,
         1e-3},
        {"Lambert azimuthal, oblique sphere",
         "lambazea",
         {{"centre_merid", deg(-100)}, {"centre_lat", deg(45)}},
         kSphere,
         "+proj=laea +lat_0=45 +lon_0=-100",
         -170,
         -30,
         -20,
         89,
         1e-3},
        {"Lambert azimuthal, equatorial sphere",
         "lambazea",
         {{"false_east", 100}, {"centre_merid", deg(0)}},
         kSphere,
         "+proj=laea +lat_0=0 +lon_0=0 +x_0=100",
         -80,
         80,
         -80,
         80,
         1e-3},
        {"Lambert azimuthal, north polar sphere",
         "lambazea",
         {{"centre_merid", deg(15)}, {"centre_lat", deg(90)}},
         kSphere,
         "+proj=laea +lat_0=90 +lon_0=15",
         -175,
         175,
         -30,
         89,
         1e-3},
        {"Lambert azimuthal, south polar sphere",
         "lambazea",
         {{"centre_merid", deg(15)}, {"centre_lat", deg(-90)}},
         kSphere,
         "+proj=laea +lat_0=-90 +lon_0=15",
         -175,
         175,
         -89,
         30,
         1e-3},
        {"azimuthal equidistant, north polar sphere",
         "azimuted",
         {{"false_east", 5000}, {"origin_lat", deg(90)}, {"origin_long", deg(-40)}},
         kSphere,
         "+proj=aeqd +lat_0=90 +lon_0=-40 +x_0=5000",
         -170,
         170,
         -60,
         89,
         1e-3},
        {"azimuthal equidistant, south polar sphere",
         "azimuted",
         {{"origin_lat", deg(-90)}, {"origin_long", deg(140)}},
         kSphere,
         "+proj=aeqd +lat_0=-90 +lon_0=140",
         -170,
         170,
         -89,
         60,
         1e-3},
        {"azimuthal equidistant, oblique sphere",
         "azimuted",
         {{"false_north", -3000}, {"origin_lat", deg(40)}, {"origin_long", deg(-100)}},
         kSphere,
         "+proj=aeqd +lat_0=40 +lon_0=-100 +y_0=-3000",
         -179,
         0,
         -40,
         85,
         1e-3},
        {"azimuthal equidistant, equatorial sphere",
         "azimuted",
         {{"origin_long", deg(30)}},
         kSphere,
         "+proj=aeqd +lat_0=0 +lon_0=30",
         -60,
         120,
         -80,
         80,
         1e-3},
        {"azimuthal equidistant, north polar ellipsoid",
         "azimuted",
         {{"origin_lat", deg(90)}, {"origin_long", deg(10)}},
         kWgs84,
         "+proj=aeqd +lat_0=90 +lon_0=10",
         -170,
         170,
         0,
         89,
         1e-3},
        {"azimuthal equidistant, south polar ellipsoid",
         "azimuted",
         {{"false_east", 200}, {"origin_lat", deg(-90)}, {"origin_long", deg(-60)}},
         kIntl,
         "+proj=aeqd +lat_0=-90 +lon_0=-60 +x_0=200",
         -170,
         170,
         -89,
         -10,
         1e-3},
        {"Bonne, sphere",
         "bonne",
         {{"false_east", 1000}, {"centre_merid", deg(10)}, {"centre_lat", deg(45)}},
         kSphere,
         "+proj=bonne +lat_1=45 +lon_0=10 +x_0=1000",
         -150,
         170,
         -80,
         85,
         1e-3},
        {"Bonne, ellipsoid",
         "bonne",
         {{"false_north", 500}, {"centre_merid", deg(-8)}, {"centre_lat", deg(39.5)}},
         kIntl,
         "+proj=bonne +lat_1=39.5 +lon_0=-8 +y_0=500",
         -60,
         40,
         -30,
         85,
         1e-3},
        {"Bonne, southern ellipsoid",
         "bonne",
         {{"centre_merid", deg(25)}, {"centre_lat", deg(-30)}},
         kWgs84,
         "+proj=bonne +lat_1=-30 +lon_0=25",
         -20,
         70,
         -85,
         30,
         1e-3},
        {"gnomonic, oblique",
         "gnomonic",
         {{"false_east", 100}, {"origin_lat", deg(40)}, {"origin_long", deg(10)}},
         kSphere,
         "+proj=gnom +lat_0=40 +lon_0=10 +x_0=100",
         -30,
         50,
         0,
         85,
         1e-3},
        {"gnomonic, north polar",
         "gnomonic",
         {{"origin_lat", deg(90)}, {"origin_long", deg(-30)}},
         kSphere,
         "+proj=gnom +lat_0=90 +lon_0=-30",
         -175,
         175,
         30,
         89,
         1e-3},
        {"gnomonic, south polar with a false origin",
         "gnomonic",
         {{"false_east", 700},
          {"false_north", -900},
          {"origin_lat", deg(-90)},
          {"origin_long", deg(60)}},
         kSphere,
         "+proj=gnom +lat_0=-90 +lon_0=60 +x_0=700 +y_0=-900",
         -175,
         175,
         -89,
         -30,
         1e-3},
        {"gnomonic, equatorial",
         "gnomonic",
         {{"origin_long", deg(100)}},
         kSphere,
         "+proj=gnom +lat_0=0 +lon_0=100",
         50,
         150,
         -60,
         60,
         1e-3},
        {"Eckert IV",
         "eckertiv",
         {{"false_east", 300}, {"false_north", -200}, {"centre_merid", deg(-20)}},
         kSphere,
         "+proj=eck4 +lon_0=-20 +x_0=300 +y_0=-200",
         -199,
         159,
         -89,
         89,
         1e-3},
        {"Eckert VI",
         "eckertvi",
         {{"centre_merid", deg(150)}},
         kSphere,
         "+proj=eck6 +lon_0=150",
         -29,
         329,
         -89.9,
         89.9,
         1e-3},
        // PROJ's "+ns" rotates the grid as the Part does. Near the seam between the two cones,
        // where the radius is adjusted, PROJ jumps by hundreds of kilometres and this
        // projection does not (BipolarTest.ContinuousAcrossTheSeam): compared away from it.
        {"bipolar oblique conic, North America",
         "bioconco",
         {{"false_east", 1000}, {"false_north", 500}},
         kSphere,
         "+proj=bipc +ns +x_0=1000 +y_0=500",
         -125,
         -95,
         20,
         65,
         1e-3},
        {"bipolar oblique conic, South America",
         "bioconco",
         {{"centre_merid", deg(-90)}},
         kSphere,
         "+proj=bipc +ns",
         -80,
         -40,
         -50,
         -20,
         1e-3},
        {"Hotine oblique Mercator rotated by the azimuth, Alaska zone 1",
         "obmerc_b",
         {{"false_east", 5000000},
          {"false_north", -5000000},
          {"scale_factor", 0.9999},
          {"azimuth_angl", alaska_alpha},
          {"origin_lat", deg(57)},
          {"origin_long", deg(-133 - 40.0 / 60)}},
         kGrs80,
         "+proj=omerc +no_uoff +lat_0=57 +lonc=-133.666666666667 +alpha=" +
             fmt("%.15f", alaska_alpha / kDeg) + " +k_0=0.9999 +x_0=5000000 +y_0=-5000000",
         -142,
         -128,
         52,
         62,
         1e-3},
        {"Hotine oblique Mercator rotated by the azimuth, Michigan",
         "obmerc_b",
         {{"false_east", 2546731.496},
          {"false_north", -4354009.816},
          {"scale_factor", 0.9996},
          {"azimuth_angl", michigan_alpha},
          {"origin_lat", michigan_lat},
          {"origin_long", deg(-86)}},
         kGrs80,
         "+proj=omerc +no_uoff +lat_0=" + fmt("%.15f", michigan_lat / kDeg) +
             " +lonc=-86 +alpha=337.25556 +k_0=0.9996 +x_0=2546731.496 +y_0=-4354009.816",
         -91,
         -82,
         41,
         49,
         1e-3},
        {"Hotine oblique Mercator rotated by the azimuth at the natural origin",
         "obmerc_c",
         {{"scale_factor", 0.99984},
          {"azimuth_angl", deg(53.3158043)},
          {"origin_lat", deg(4)},
          {"origin_long", deg(115)}},
         kGrs80,
         "+proj=omerc +no_uoff +lat_0=4 +lonc=115 +alpha=53.3158043 +k_0=0.99984 +gamma=" +
             fmt("%.15f", hotine_gamma0(deg(4), deg(53.3158043), kGrs80) / kDeg),
         108,
         120,
         0,
         8,
         1e-3},
        {"Hotine oblique Mercator at the natural origin, southern centre",
         "obmerc_c",
         {{"false_east", 100000},
          {"scale_factor", 1},
          {"azimuth_angl", deg(-40)},
          {"origin_lat", deg(-30)},
          {"origin_long", deg(140)}},
         kWgs84,
         "+proj=omerc +no_uoff +lat_0=-30 +lonc=140 +alpha=-40 +k_0=1 +x_0=100000 +gamma=" +
             fmt("%.15f", hotine_gamma0(deg(-30), deg(-40), kWgs84) / kDeg),
         133,
         147,
         -37,
         -23,
         1e-3},
        {"Laborde, Madagascar",
         "labordom",
         {{"false_east", 400000},
          {"false_north", 800000},
          {"scale_factor", 0.9995},
          {"origin_lat", deg(-18.9)},
          {"origin_long", deg(46.43722916666667)},
          {"true_bearing", deg(18.9)},
          {"tissot_ind", 1}},
         kIntl,
         "+proj=labrd +lat_0=-18.9 +lon_0=46.43722916666667 +azi=18.9 +k_0=0.9995 "
         "+x_0=400000 +y_0=800000",
         44,
         50,
         -25,
         -12.5,
         1e-2},
    };
}

std::vector<Point3> grid(const Case &c) {
    std::vector<Point3> pts;
    const int n = 7;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            pts.push_back({c.lon_min + (c.lon_max - c.lon_min) * i / (n - 1),
                           c.lat_min + (c.lat_max - c.lat_min) * j / (n - 1), 0});
    return pts;
}

// One case: forward against PROJ, backward of PROJ's forward output against the point (as a
// distance on the ground), and our own round trip.
void check(const Case &c) {
    geo_test::Projection p(c.type, c.params, c.ell.a, c.ell.e());
    ASSERT_TRUE(p.ok());
    const std::vector<Point3> pts = grid(c);
    const auto expected =
        kestrum_test::cs2cs("+proj=longlat " + c.ell.proj(), c.proj + " " + c.ell.proj(), pts);
    ASSERT_EQ(expected.size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << pts[i][0] << " " << pts[i][1]);
        const double lon0 = pts[i][0] * kDeg, lat0 = pts[i][1] * kDeg;
        double x = NAN, y = NAN, lon = NAN, lat = NAN;
        ASSERT_EQ(p.forward(lon0, lat0, &x, &y), GDT_PROJ_OK);
        EXPECT_NEAR(x, expected[i][0], c.tolerance);
        EXPECT_NEAR(y, expected[i][1], c.tolerance);
        ASSERT_EQ(p.backward(x, y, &lon, &lat), GDT_PROJ_OK);
        const double dlon = std::remainder(lon - lon0, 2 * M_PI);
        EXPECT_NEAR(dlon, 0, 1e-9);
        EXPECT_NEAR(lat, lat0, 1e-9);
        ASSERT_EQ(p.backward(expected[i][0], expected[i][1], &lon, &lat), GDT_PROJ_OK);
        const double ground =
            c.ell.a * std::hypot(lat - lat0, std::remainder(lon - lon0, 2 * M_PI) * std::cos(lat0));
        EXPECT_LT(ground, c.tolerance);
    }
}

TEST(ProjAgreement, ForwardBackwardAndRoundTrip) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

} // namespace
