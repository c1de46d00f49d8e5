// The table of projection cases, the points over their areas and the set-up of a base
// projection from a case.

#include "projection_cases.h"

#include "geo/geo_internal.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/threads.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace projection_cases {

namespace {

// The table uses this both ways: deg() multiplies by it to hand angles to the library, and the
// PROJ strings, areas and origins divide by it to turn a computed angle back into degrees.
constexpr double kDeg = M_PI / 180;

// Angles in a case's parameter list go through this because BaseOps copies them unchanged into the
// parameter block. The area limits, lon0 and lat0 of the same case stay in degrees, the unit of
// area_points and of the PROJ strings, so a new row mixes both units on purpose.
double deg(double d) {
    return d * kDeg;
}

// The members are the equatorial radius in metres, then the reciprocal flattening; a third one,
// es, is the squared eccentricity and counts when the second is 0. The same object feeds both
// sides of the comparison: e() goes to our parameter block and proj() to PROJ's definition, so a
// changed figure reaches both.
constexpr Ellipsoid kGrs80{6378137.0, 298.257222101};
constexpr Ellipsoid kWgs84{6378137.0, 298.257223563};
constexpr Ellipsoid kBessel{6377397.155, 299.1528128};
constexpr Ellipsoid kIntl{6378388.0, 297.0};
constexpr Ellipsoid kAiry{6377563.396, 299.3249646};
// The two modified stereographic cases on this radius don't use this constant: they give es =
// 0.00676866 themselves. This flattening yields about 0.006768658, so the two figures part in the
// ninth decimal and are not interchangeable.
constexpr Ellipsoid kClarke66{6378206.4, 294.978698213898};
constexpr Ellipsoid kEverestSabah{6377298.556, 300.8017};
// A reciprocal flattening of 0 stands for no flattening at all. It must not be divided by, which
// is why e() and proj() test it first; e() then gives eccentricity 0 and proj() writes a single
// radius.
constexpr Ellipsoid kSphere{6371000.0, 0};

// The format must take exactly one double. Callers pass "%.15f" for angles in degrees, enough
// decimals that PROJ gets the computed angle practically unrounded; a text beyond 63 characters
// would be cut off by the buffer size.
std::string fmt(const char *format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The central parallel of a Lambert conformal conic with two standard parallels: asin(n).
double central_parallel(double lat1, double lat2, const Ellipsoid &ell) {
    // Both helpers below take latitudes in radians. With e = 0 they shrink to cos(p) and tan(45
    // degrees - p / 2), which makes the result easy to check by hand.
    const double e = ell.e(), e2 = e * e;
    // The radius of the parallel at latitude p divided by the equatorial radius. It is even in p,
    // so a southern parallel gives the same value as its northern mirror image.
    auto m = [&](double p) { return std::cos(p) / std::sqrt(1 - e2 * std::sin(p) * std::sin(p)); };
    // Falls from above 1 in the south through 1 at the equator towards 0 at the north pole. This
    // is what carries the hemisphere into the result, as m alone can't tell north from south.
    auto t = [&](double p) {
        return std::tan(M_PI / 4 - p / 2) *
               std::pow((1 + e * std::sin(p)) / (1 - e * std::sin(p)), e / 2);
    };
    // The quotient is the cone constant n. For 30 and 50 degrees on a sphere it is 0.2981 / 0.4614
    // = 0.646, so the central parallel is about 40.25 degrees, not the mean of 40. Two southern
    // parallels turn the denominator's sign and give a negative latitude. The parallels must
    // differ: equal ones give 0 / 0.
    return std::asin((std::log(m(lat1)) - std::log(m(lat2))) /
                     (std::log(t(lat1)) - std::log(t(lat2))));
}

// Constants of a Hotine oblique Mercator centred at latitude latc: B, D and G.
struct Hotine {
    // All three are pure numbers without a unit. On a sphere b is 1, d is 1 / cos(latc) and g is
    // tan(latc), a quick check for a change to the formulae.
    double b, d, g;
};
// The latitude is in radians and must not be a pole, where the cosine in the divisor of d
// vanishes. The ellipsoid must be the one of the case that uses the result, since all three
// constants depend on its eccentricity.
Hotine hotine(double latc, const Ellipsoid &ell) {
    const double e2 = ell.e() * ell.e(), c = std::cos(latc), s = std::sin(latc);
    const double b = std::sqrt(1 + e2 * c * c * c * c / (1 - e2));
    // Algebraically d is at least 1, and exactly 1 at the equator. Both hotine_gamma0, which
    // divides by it, and the root in the next step rely on that.
    const double d = b * std::sqrt(1 - e2) / (c * std::sqrt(1 - e2 * s * s));
    // Rounding can leave d * d - 1 slightly below 0 for a centre at the equator, and the root
    // would then be NaN; fmax holds it at 0. The sign follows the hemisphere: at 60 degrees on a
    // sphere d = 2 and f = 2 + 1.732 = 3.732, at -60 degrees f = 2 - 1.732 = 0.268.
    const double f = d + std::sqrt(std::fmax(d * d - 1, 0)) * (latc >= 0 ? 1 : -1);
    // Continuing the sphere at 60 degrees, g = (3.732 - 0.268) / 2 = 1.732, the tangent of 60
    // degrees; at -60 degrees the two terms swap and g is -1.732.
    return {b, d, (f - 1 / f) / 2};
}

// The azimuth of the central line where it crosses the aposphere's equator, from its azimuth at
// the centre.
double hotine_gamma0(double latc, double alpha, const Ellipsoid &ell) {
    // As d is at least 1, the argument stays within -1 and 1. On a sphere with the centre at 60
    // degrees and an azimuth of 30 degrees, 0.5 / 2 = 0.25 gives 14.48 degrees. The result is in
    // radians between -90 and 90 degrees, so an azimuth beyond 90 degrees comes back folded.
    // Callers divide it by kDeg for PROJ's +gamma.
    return std::asin(std::sin(alpha) / hotine(latc, ell).d);
}

// Angles that appear on both sides of a case, in our parameters and in PROJ's string, are computed
// once up here. That way the two definitions can't drift apart by a rounding, which would show up
// as a false difference between the grids.
std::vector<Case> make_cases() {
    // In radians. The two-parallel series case uses it three times: as centre_lat for our side, in
    // degrees as PROJ's lat_0, and as the middle of an area reaching 3 degrees north and south,
    // which keeps the points close to the parallel where the series is accurate.
    const double lambert_lat0 = central_parallel(deg(30), deg(50), kGrs80);
    // Both parallels are southern, so this is negative, about -27.1 degrees. The area of its case
    // reaches down to -44, some 17 degrees away, which is the distance its note gives for the
    // larger limit.
    const double australia_lat0 = central_parallel(deg(-18), deg(-36), kGrs80);
    // Degrees, minutes and seconds joined: 323 + 0.116667 + 0.013436 = 323.130102 degrees, the
    // same direction as -36.869898. Our parameter takes it in radians, and the PROJ string takes
    // it divided back into degrees.
    const double alaska_alpha = deg(323 + 7.0 / 60 + 48.3685 / 3600);
    // The Michigan case writes 337.25556 once more as a literal in its PROJ string, so the two
    // figures have to be changed together.
    const double michigan_alpha = deg(337.25556);
    // Minutes with a decimal part: 45 + 18.33 / 60 = 45.3055 degrees. It serves as origin_lat, as
    // PROJ's lat_0 and as the case's lat0.
    const double michigan_lat = deg(45 + 18.33 / 60);
    // Borneo's grid has a fixed natural origin and skew: PROJ's centre and azimuth for them.
    const Hotine borneo = hotine(deg(4), kEverestSabah);
    // The reverse of hotine_gamma0: there sin(gamma0) = sin(alpha) / d, here the sine of the skew
    // is fixed at 0.8 and alpha is wanted. With d near 1.0024 at 4 degrees the argument is 0.802
    // and the azimuth about 53.32. Unlike the Alaska and Michigan azimuths this one is already in
    // degrees, since it is used in PROJ's string alone.
    const double borneo_alpha = std::asin(0.8 * borneo.d) / kDeg;
    // A Hotine natural origin lies asin(g * tan(gamma0)) / b west of the centre, so the centre is
    // found by adding that arc to the fixed origin 109.68552. The factor 4 / 3 is the tangent of
    // the angle whose sine is 0.8. The arc is about 5.31 degrees, which puts the centre close to
    // 115.
    const double borneo_lonc = 109.68552 + std::asin(borneo.g * 4.0 / 3) / borneo.b / kDeg;
    // The leading blank matters: it separates the first zero from the zone number when the text is
    // joined to the key.
    const std::string zeros15 = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    // Static because the case keeps the pointer from c_str(), not a copy of the text. BaseOps
    // hands that pointer to init long after make_cases has returned, when a local string would be
    // gone.
    static const std::string utm_key = "USGS 1 33" + zeros15;
    // GCTP's transverse Mercator: scale, central meridian in packed degrees, false origin.
    static const char *const tm_key = "USGS 9 0 0 0 0.9996 0 9000000 0 500000 100";
    // Notes such as this one say why a case doesn't agree with PROJ more closely. They are string
    // literals, so the pointers stay valid in the returned table; this one is shared by the
    // British, the south-oriented and the two UTM cases.
    const char *series_tm = "the transverse Mercator series, truncated at the sixth power of the "
                            "longitude difference";
    // Shared by the two ellipsoidal Bonne cases and the sinusoidal one. The Bonne on a sphere goes
    // without it and is held to 1e-3 like most of its neighbours.
    const char *footpoint =
        "the series of the footpoint latitude, truncated at the fourth power of "
        "e1";
    // With the radius of the Cassini case on the Bessel ellipsoid the quotient is 6377397.155 /
    // 6378388000, just under 0.001 m. The Cassini case on a sphere carries no such note.
    const char *refined = "the backward refines to a/6378388000 (1 mm) on the grid";
    // For the two cases of type "usgs". They have an empty parameter list because their whole
    // definition travels in the key string given to init.
    const char *gctp = "GCTP's own transverse Mercator series";
    // Rows are filled by position: name, projection type, parameters, ellipsoid, PROJ string,
    // west, east, south and north limits, the limit on the difference, lon0, lat0, then the
    // optional key and note. A note without a key needs nullptr in between. Longitudes may pass
    // 180, as in -280 to 80 around -100: the area has to be one unbroken interval, since
    // area_points compares plain numbers.
    return {
        // Conics.
        {"Albers, Australia",
         "albersea",
         {{"first_paral", deg(-18)}, {"second_paral", deg(-36)}, {"origin_long", deg(132)}},
         kGrs80,
         "+proj=aea +lat_1=-18 +lat_2=-36 +lat_0=0 +lon_0=132",
         112,
         154,
         -44,
         -10,
         1e-3,
         132,
         0},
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
         1e-3,
         -96,
         23},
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
         1e-3,
         10,
         40},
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
         1e-3,
         10,
         40},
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
         1e-3,
         -60,
         -32},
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
         1e-3,
         -77,
         18},
        {"Lambert closed form, two parallels",
         "lamcon2",
         {{"centre_merid", deg(134)}, {"first_paral", deg(-18)}, {"second_paral", deg(-36)}},
         kGrs80,
         "+proj=lcc +lat_1=-18 +lat_2=-36 +lat_0=0 +lon_0=134",
         112,
         154,
         -44,
         -10,
         1e-3,
         134,
         0},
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
         1e-3,
         10,
         52},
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
         1e-3,
         2.337229167,
         46.8},
        {"Lambert series form, one parallel, far from the central parallel",
         "lambert1",
         {{"scale_factor", 1}, {"centre_lat", deg(46.8)}},
         kGrs80,
         "+proj=lcc +lat_1=46.8 +lat_0=46.8 +lon_0=0 +k_0=1",
         -10,
         10,
         26.8,
         66.8,
         400,
         0,
         46.8,
         nullptr,
         "the radius series ends at the sixth power of the arc: 2 m at 10 degrees from the "
         "central parallel, 350 m at 20"},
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
         1e-3,
         -100,
         lambert_lat0 / kDeg},
        {"Lambert series form, Geoscience Australia",
         "lambert2",
         {{"false_north", -3074343.792657989},
          {"scale_factor", 1},
          {"centre_merid", deg(134)},
          {"centre_lat", australia_lat0},
          {"first_paral", deg(-18)},
          {"second_paral", deg(-36)}},
         kGrs80,
         "+proj=lcc +lat_1=-18 +lat_2=-36 +lat_0=" + fmt("%.15f", australia_lat0 / kDeg) +
             " +lon_0=134 +y_0=-3074343.792657989",
         112,
         154,
         -44,
         -10,
         150,
         134,
         australia_lat0 / kDeg,
         nullptr,
         "the radius series ends at the sixth power of the arc: 17 degrees from the central "
         "parallel"},
        // Azimuthal projections.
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
         1e-3,
         10,
         52},
        {"Lambert azimuthal, oblique ellipsoid up to the pole",
         "lambazea",
         {{"scale_factor", 1}, {"centre_merid", deg(20)}, {"centre_lat", deg(70)}},
         kWgs84,
         "+proj=laea +lat_0=70 +lon_0=20",
         -40,
         80,
         40,
         90,
         1e-3,
         20,
         70},
        {"Lambert azimuthal, north polar",
         "lambazea",
         {{"centre_merid", deg(-100)}, {"centre_lat", deg(90)}},
         kWgs84,
         "+proj=laea +lat_0=90 +lon_0=-100",
         -280,
         80,
         20,
         90,
         1e-3,
         -100,
         90},
        {"Lambert azimuthal, south polar",
         "lambazea",
         {{"centre_merid", deg(30)}, {"centre_lat", deg(-90)}},
         kWgs84,
         "+proj=laea +lat_0=-90 +lon_0=30",
         -150,
         210,
         -90,
         -20,
         1e-3,
         30,
         -90},
        {"Lambert azimuthal, equatorial",
         "lambazea",
         {{"centre_merid", deg(20)}},
         kWgs84,
         "+proj=laea +lat_0=0 +lon_0=20",
         -40,
         80,
         -70,
         70,
         1e-3,
         20,
         0},
        {"Lambert azimuthal, oblique sphere",
         "lambazea",
         {{"centre_merid", deg(-100)}, {"centre_lat", deg(45)}},
         kSphere,
         "+proj=laea +lat_0=45 +lon_0=-100",
         -170,
         -30,
         -20,
         90,
         1e-3,
         -100,
         45},
        {"Lambert azimuthal, equatorial sphere",
         "lambazea",
         {{"false_east", 100}, {"centre_merid", deg(0)}},
         kSphere,
         "+proj=laea +lat_0=0 +lon_0=0 +x_0=100",
         -80,
         80,
         -80,
         80,
         1e-3,
         0,
         0},
        {"Lambert azimuthal, north polar sphere",
         "lambazea",
         {{"centre_merid", deg(15)}, {"centre_lat", deg(90)}},
         kSphere,
         "+proj=laea +lat_0=90 +lon_0=15",
         -165,
         195,
         -30,
         90,
         1e-3,
         15,
         90},
        {"Lambert azimuthal, south polar sphere",
         "lambazea",
         {{"centre_merid", deg(15)}, {"centre_lat", deg(-90)}},
         kSphere,
         "+proj=laea +lat_0=-90 +lon_0=15",
         -165,
         195,
         -90,
         30,
         1e-3,
         15,
         -90},
        {"azimuthal equidistant, north polar sphere",
         "azimuted",
         {{"false_east", 5000}, {"origin_lat", deg(90)}, {"origin_long", deg(-40)}},
         kSphere,
         "+proj=aeqd +lat_0=90 +lon_0=-40 +x_0=5000",
         -220,
         140,
         -60,
         90,
         1e-3,
         -40,
         90},
        {"azimuthal equidistant, south polar sphere",
         "azimuted",
         {{"origin_lat", deg(-90)}, {"origin_long", deg(140)}},
         kSphere,
         "+proj=aeqd +lat_0=-90 +lon_0=140",
         -40,
         320,
         -90,
         60,
         1e-3,
         140,
         -90},
        {"azimuthal equidistant, oblique sphere",
         "azimuted",
         {{"false_north", -3000}, {"origin_lat", deg(40)}, {"origin_long", deg(-100)}},
         kSphere,
         "+proj=aeqd +lat_0=40 +lon_0=-100 +y_0=-3000",
         -179,
         0,
         -40,
         85,
         1e-3,
         -100,
         40},
        {"azimuthal equidistant, equatorial sphere",
         "azimuted",
         {{"origin_long", deg(30)}},
         kSphere,
         "+proj=aeqd +lat_0=0 +lon_0=30",
         -60,
         120,
         -80,
         80,
         1e-3,
         30,
         0},
        {"azimuthal equidistant, north polar ellipsoid",
         "azimuted",
         {{"origin_lat", deg(90)}, {"origin_long", deg(10)}},
         kWgs84,
         "+proj=aeqd +lat_0=90 +lon_0=10",
         -170,
         190,
         0,
         90,
         1e-3,
         10,
         90},
        {"azimuthal equidistant, south polar ellipsoid",
         "azimuted",
         {{"false_east", 200}, {"origin_lat", deg(-90)}, {"origin_long", deg(-60)}},
         kIntl,
         "+proj=aeqd +lat_0=-90 +lon_0=-60 +x_0=200",
         -240,
         120,
         -90,
         -10,
         1e-3,
         -60,
         -90},
        {"azimuthal equidistant, oblique ellipsoid, Guam",
         "azimuted",
         {{"false_east", 50000},
          {"false_north", 50000},
          {"origin_lat", deg(13.3)},
          {"origin_long", deg(144.7487507055556)}},
         kClarke66,
         "+proj=aeqd +lat_0=13.3 +lon_0=144.7487507055556 +x_0=50000 +y_0=50000",
         144.58,
         145.01,
         13.18,
         13.7,
         2e-3,
         144.7487507055556,
         13.3,
         nullptr,
         "Clarke's series of the oblique aspect: 1 cm at 110 km from the origin, 7 cm at 200 km"},
        {"gnomonic, oblique",
         "gnomonic",
         {{"false_east", 100}, {"origin_lat", deg(40)}, {"origin_long", deg(10)}},
         kSphere,
         "+proj=gnom +lat_0=40 +lon_0=10 +x_0=100",
         -30,
         50,
         0,
         85,
         1e-3,
         10,
         40},
        {"gnomonic, north polar",
         "gnomonic",
         {{"origin_lat", deg(90)}, {"origin_long", deg(-30)}},
         kSphere,
         "+proj=gnom +lat_0=90 +lon_0=-30",
         -210,
         150,
         30,
         90,
         1e-3,
         -30,
         90},
        {"gnomonic, south polar with a false origin",
         "gnomonic",
         {{"false_east", 700},
          {"false_north", -900},
          {"origin_lat", deg(-90)},
          {"origin_long", deg(60)}},
         kSphere,
         "+proj=gnom +lat_0=-90 +lon_0=60 +x_0=700 +y_0=-900",
         -120,
         240,
         -90,
         -30,
         1e-3,
         60,
         -90},
        {"gnomonic, equatorial",
         "gnomonic",
         {{"origin_long", deg(100)}},
         kSphere,
         "+proj=gnom +lat_0=0 +lon_0=100",
         50,
         150,
         -60,
         60,
         1e-3,
         100,
         0},
        // Eckert, Bonne and Cassini.
        {"Eckert IV",
         "eckertiv",
         {{"false_east", 300}, {"false_north", -200}, {"centre_merid", deg(-20)}},
         kSphere,
         "+proj=eck4 +lon_0=-20 +x_0=300 +y_0=-200",
         -200,
         160,
         -90,
         90,
         1e-3,
         -20,
         0},
        {"Eckert VI",
         "eckertvi",
         {{"centre_merid", deg(150)}},
         kSphere,
         "+proj=eck6 +lon_0=150",
         -30,
         330,
         -90,
         90,
         1e-3,
         150,
         0},
        {"Bonne, sphere",
         "bonne",
         {{"false_east", 1000}, {"centre_merid", deg(10)}, {"centre_lat", deg(45)}},
         kSphere,
         "+proj=bonne +lat_1=45 +lon_0=10 +x_0=1000",
         -150,
         170,
         -80,
         85,
         1e-3,
         10,
         45},
        {"Bonne, ellipsoid",
         "bonne",
         {{"false_north", 500}, {"centre_merid", deg(-8)}, {"centre_lat", deg(39.5)}},
         kIntl,
         "+proj=bonne +lat_1=39.5 +lon_0=-8 +y_0=500",
         -60,
         40,
         -30,
         85,
         2e-3,
         -8,
         39.5,
         nullptr,
         footpoint},
        {"Bonne, southern ellipsoid",
         "bonne",
         {{"centre_merid", deg(25)}, {"centre_lat", deg(-30)}},
         kWgs84,
         "+proj=bonne +lat_1=-30 +lon_0=25",
         -20,
         70,
         -85,
         30,
         2e-3,
         25,
         -30,
         nullptr,
         footpoint},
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
         2e-3,
         13.62720366,
         52.41864828,
         nullptr,
         refined},
        {"Cassini, sphere",
         "cassini",
         {{"centre_merid", deg(-61)}, {"centre_lat", deg(10)}},
         kSphere,
         "+proj=cass +lat_0=10 +lon_0=-61",
         -64,
         -58,
         -20,
         40,
         1e-3,
         -61,
         10},
        // PROJ's "+ns" rotates the grid as ours does. Near the seam between the two cones, where
        // the radius is adjusted, PROJ jumps by hundreds of kilometres and this projection does
        // not: compared away from it.
        {"bipolar oblique conic, North America",
         "bioconco",
         {{"false_east", 1000}, {"false_north", 500}},
         kSphere,
         "+proj=bipc +ns +x_0=1000 +y_0=500",
         -125,
         -95,
         20,
         65,
         1e-3,
         0,
         0},
        {"bipolar oblique conic, South America",
         "bioconco",
         {{"centre_merid", deg(-90)}},
         kSphere,
         "+proj=bipc +ns",
         -80,
         -40,
         -50,
         -20,
         1e-3,
         -90,
         0},
        // Oblique Mercators.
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
         1e-3,
         -133 - 40.0 / 60,
         57},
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
         1e-3,
         -86,
         michigan_lat / kDeg},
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
         1e-3,
         115,
         4},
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
         1e-3,
         140,
         -30},
        {"rectified skew orthomorphic, Borneo",
         "borneo",
         {{"scale_factor", 0.99984}},
         kEverestSabah,
         "+proj=omerc +no_uoff +lat_0=4 +lonc=" + fmt("%.15f", borneo_lonc) +
             " +alpha=" + fmt("%.15f", borneo_alpha) +
             " +gamma=" + fmt("%.15f", std::asin(0.8) / kDeg) + " +k_0=0.99984",
         109.5,
         119.3,
         0.8,
         7.4,
         1e-3,
         109.68552,
         4},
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
         43.2,
         50.5,
         -25.7,
         -11.9,
         2e-2,
         46.43722916666667,
         -18.9,
         nullptr,
         "PROJ's Laborde grid differs from these formulae (which ours follow to 40 digits) by up "
         "to 15 mm at the edges of Madagascar"},
        // Cylindrical projections.
        {"transverse Mercator, British National Grid",
         "tranmerc",
         {{"false_east", 400000},
          {"false_north", -100000},
          {"scale_factor", 0.9996012717},
          {"centre_merid", deg(-2)},
          {"centre_lat", deg(49)}},
         kAiry,
         "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000",
         -9,
         2,
         49.8,
         61,
         0.2,
         -2,
         49,
         nullptr,
         series_tm},
        {"south-oriented transverse Mercator, Lo29",
         "stm",
         {{"centre_merid", deg(29)}, {"scale_factor", 1}},
         kWgs84,
         "+proj=tmerc +lat_0=0 +lon_0=29 +k=1 +axis=wsu",
         28,
         30,
         -35,
         -22,
         1e-3,
         29,
         0,
         nullptr,
         series_tm},
        {"UTM zone 33 north",
         "utm",
         {{"zone", 33, 'l'}, {"hemisphere", 'N', 'c'}},
         kWgs84,
         "+proj=utm +zone=33",
         12,
         18,
         0,
         84,
         1e-3,
         15,
         0,
         nullptr,
         series_tm},
        {"UTM zone 33 south",
         "utm",
         {{"zone", 33, 'l'}, {"hemisphere", 'S', 'c'}},
         kWgs84,
         "+proj=utm +zone=33 +south",
         12,
         18,
         -80,
         0,
         1e-3,
         15,
         0,
         nullptr,
         series_tm},
        {"Mercator",
         "mercator",
         {{"false_east", 1000},
          {"false_north", -500},
          {"scale_factor", 0.9996},
          {"centre_merid", deg(110)}},
         kWgs84,
         "+proj=merc +lon_0=110 +k_0=0.9996 +x_0=1000 +y_0=-500",
         -70,
         290,
         -85,
         85,
         1e-3,
         110,
         0},
        {"Miller cylindrical",
         "millercy",
         {{"centre_merid", deg(-30)}},
         kSphere,
         "+proj=mill +lon_0=-30",
         -210,
         150,
         -90,
         90,
         1e-3,
         -30,
         0},
        {"plate carree",
         "placaree",
         {{"false_east", 10},
          {"false_north", 20},
          {"centre_merid", deg(20)},
          {"centre_lat", deg(30)}},
         kSphere,
         "+proj=eqc +lat_ts=30 +lon_0=20 +x_0=10 +y_0=20",
         -160,
         200,
         -90,
         90,
         1e-3,
         20,
         0},
        // Polyconics.
        {"polyconic, Brazil",
         "regpol",
         {{"false_east", 5000000},
          {"false_north", 10000000},
          {"scale_factor", 1},
          {"centre_merid", deg(-54)}},
         kGrs80,
         "+proj=poly +lat_0=0 +lon_0=-54 +x_0=5000000 +y_0=10000000",
         -74,
         -25.3,
         -35.7,
         7.1,
         1e-3,
         -54,
         0},
        {"polyconic, northern origin",
         "regpol",
         {{"false_east", 1000},
          {"false_north", 2000},
          {"scale_factor", 1},
          {"centre_merid", deg(120)},
          {"centre_lat", deg(30)}},
         kWgs84,
         "+proj=poly +lat_0=30 +lon_0=120 +x_0=1000 +y_0=2000",
         100,
         140,
         0,
         60,
         1e-3,
         120,
         30},
        {"polyconic, sphere",
         "regpol",
         {{"scale_factor", 1}, {"centre_merid", deg(-96)}, {"centre_lat", deg(30)}},
         kSphere,
         "+proj=poly +lat_0=30 +lon_0=-96",
         -126,
         -66,
         -10,
         70,
         1e-3,
         -96,
         30},
        {"modified polyconic, one sheet",
         "modpol",
         {{"centre_merid", deg(9)}, {"first_paral", deg(40)}, {"second_paral", deg(44)}},
         kWgs84,
         "+proj=imw_p +lat_1=40 +lat_2=44 +lon_0=9 +lon_1=2",
         3,
         15,
         39,
         45,
         1e-3,
         9,
         40},
        {"modified polyconic, southern sheet",
         "modpol",
         {{"centre_merid", deg(-60)}, {"first_paral", deg(-44)}, {"second_paral", deg(-40)}},
         kWgs84,
         "+proj=imw_p +lat_1=-44 +lat_2=-40 +lon_0=-60 +lon_1=2",
         -66,
         -54,
         -45,
         -39,
         1e-3,
         -60,
         -44},
        // Stereographic and orthographic.
        {"polar stereographic, Antarctic",
         "stereo",
         {{"scale_factor", 1}, {"origin_lat", deg(-90)}, {"true_lat", deg(-71)}},
         kWgs84,
         "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0",
         -180,
         180,
         -90,
         -60,
         1e-3,
         0,
         -90},
        {"polar stereographic, NSIDC north",
         "stereo",
         {{"scale_factor", 1},
          {"centre_merid", deg(-45)},
          {"origin_lat", deg(90)},
          {"true_lat", deg(70)}},
         kWgs84,
         "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45",
         -225,
         135,
         60,
         90,
         1e-3,
         -45,
         90},
        {"polar stereographic, UPS north",
         "stereo",
         {{"false_east", 2000000},
          {"false_north", 2000000},
          {"scale_factor", 0.994},
          {"origin_lat", deg(90)},
          {"true_lat", deg(90)}},
         kWgs84,
         "+proj=stere +lat_0=90 +lat_ts=90 +lon_0=0 +k_0=0.994 +x_0=2000000 +y_0=2000000",
         -180,
         180,
         60,
         90,
         1e-3,
         0,
         90},
        {"oblique stereographic",
         "stereo",
         {{"false_east", 155000},
          {"false_north", 463000},
          {"scale_factor", 0.9999079},
          {"centre_merid", deg(5.38763888888889)},
          {"origin_lat", deg(52.1561605555556)}},
         kBessel,
         "+proj=stere +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k_0=0.9999079 "
         "+x_0=155000 +y_0=463000",
         -10,
         20,
         40,
         65,
         1e-3,
         5.38763888888889,
         52.1561605555556},
        {"equatorial stereographic",
         "stereo",
         {{"scale_factor", 1}, {"centre_merid", deg(100)}},
         kWgs84,
         "+proj=stere +lat_0=0 +lon_0=100 +k_0=1",
         40,
         160,
         -60,
         60,
         1e-3,
         100,
         0},
        {"orthographic, oblique",
         "orthog",
         {{"false_east", 100}, {"origin_lat", deg(40)}, {"origin_long", deg(10)}},
         kSphere,
         "+proj=ortho +lat_0=40 +lon_0=10 +x_0=100",
         -40,
         60,
         -10,
         85,
         1e-3,
         10,
         40},
        {"orthographic, north polar",
         "orthog",
         {{"origin_lat", deg(90)}, {"origin_long", deg(-20)}},
         kSphere,
         "+proj=ortho +lat_0=90 +lon_0=-20",
         -200,
         160,
         1,
         90,
         1e-3,
         -20,
         90},
        {"orthographic, equatorial",
         "orthog",
         {{"false_north", 50}, {"origin_long", deg(60)}},
         kSphere,
         "+proj=ortho +lat_0=0 +lon_0=60 +y_0=50",
         0,
         120,
         -60,
         60,
         1e-3,
         60,
         0},
        // World projections.
        {"Mollweide",
         "mollweid",
         {{"false_east", 1000}, {"false_north", -2000}, {"centre_merid", deg(150)}},
         kSphere,
         "+proj=moll +lon_0=150 +x_0=1000 +y_0=-2000",
         -30,
         330,
         -90,
         90,
         1e-3,
         150,
         0},
        // The sinusoidal adds its false easting to both coordinates.
        {"sinusoidal",
         "sinusoid",
         {{"false_east", 1000}, {"centre_merid", deg(10)}},
         kWgs84,
         "+proj=sinu +lon_0=10 +x_0=1000 +y_0=1000",
         -170,
         190,
         -90,
         90,
         3e-3,
         10,
         0,
         nullptr,
         footpoint},
        {"Robinson",
         "robinson",
         {{"false_east", 100}, {"centre_merid", deg(-90)}},
         kSphere,
         "+proj=robin +lon_0=-90 +x_0=100",
         -270,
         90,
         -90,
         90,
         10000,
         -90,
         0,
         nullptr,
         "Robinson's table between its rows: Stirling's central differences here, PROJ's "
         "cubic"},
        // The Van der Grinten adds its false easting to both coordinates.
        {"Van der Grinten",
         "grinten",
         {{"false_east", 1000}, {"centre_merid", deg(20)}},
         kSphere,
         "+proj=vandg +lon_0=20 +x_0=1000 +y_0=1000",
         -160,
         200,
         -90,
         90,
         1e-3,
         20,
         0},
        {"Winkel tripel",
         "winktrip",
         {{"false_east", 300},
          {"false_north", 400},
          {"scale_factor", 1},
          {"centre_merid", deg(-40)}},
         kSphere,
         "+proj=wintri +lat_1=0 +lon_0=-40 +x_0=300 +y_0=400",
         -220,
         140,
         -90,
         90,
         1e-3,
         -40,
         0},
        // National grids.
        {"New Zealand Map Grid",
         "nzmapgrd",
         {{"false_east", 2510000},
          {"false_north", 6023150},
          {"centre_merid", deg(173)},
          {"centre_lat", deg(-41)}},
         kIntl,
         "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150",
         166.3,
         178.7,
         -47.4,
         -34.1,
         1e-3,
         173,
         -41},
        {"Swiss grid",
         "swiss",
         {{"false_east", 600000},
          {"false_north", 200000},
          {"centre_merid", deg(7 + 26 / 60.0 + 22.5 / 3600)},
          {"centre_lat", deg(46 + 57 / 60.0 + 8.66 / 3600)}},
         kBessel,
         "+proj=somerc +lat_0=" + fmt("%.15f", 46 + 57 / 60.0 + 8.66 / 3600) + " +lon_0=" +
             fmt("%.15f", 7 + 26 / 60.0 + 22.5 / 3600) + " +k_0=1 +x_0=600000 +y_0=200000",
         5.9,
         10.5,
         45.8,
         47.9,
         0.1,
         7 + 26 / 60.0 + 22.5 / 3600,
         46 + 57 / 60.0 + 8.66 / 3600,
         nullptr,
         "the grid's published series"},
        {"Dutch grid",
         "dutch",
         {{"false_east", 155000}, {"false_north", 463000}},
         kBessel,
         "+proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 "
         "+x_0=155000 +y_0=463000",
         3.2,
         7.3,
         50.7,
         53.7,
         0.25,
         5.38763888888889,
         52.1561605555556,
         nullptr,
         "the grid's published series"},
        // Modified-stereographic conformal projections.
        {"modified stereographic, 50 states",
         "modstero",
         {{"centre_merid", deg(-120)}, {"centre_lat", deg(45)},  {"num_const", 10, 'l'},
          {"coeff_a1", 0.9827497},     {"coeff_a2", 0.0210669},  {"coeff_a3", -0.1031415},
          {"coeff_a4", -0.0323337},    {"coeff_a5", 0.0502303},  {"coeff_a6", 0.0251805},
          {"coeff_a7", -0.0012315},    {"coeff_a8", 0.0072202},  {"coeff_a9", -0.0194029},
          {"coeff_a10", -0.0210072},   {"coeff_b2", 0.0053804},  {"coeff_b3", -0.0571664},
          {"coeff_b4", -0.0322847},    {"coeff_b5", 0.1211983},  {"coeff_b6", 0.0895678},
          {"coeff_b7", -0.1416121},    {"coeff_b8", -0.1317091}, {"coeff_b9", 0.0759677},
          {"coeff_b10", 0.0834037}},
         {6378206.4, 0, 0.00676866},
         "+proj=gs50",
         -165,
         -65,
         18,
         72,
         1e-3,
         -120,
         45},
        {"modified stereographic, Alaska",
         "modstero",
         {{"centre_merid", deg(-152)},
          {"centre_lat", deg(64)},
          {"num_const", 6, 'l'},
          {"coeff_a1", 0.9945303},
          {"coeff_a2", 0.0052083},
          {"coeff_a3", 0.0072721},
          {"coeff_a4", -0.0151089},
          {"coeff_a5", 0.0642675},
          {"coeff_a6", 0.3582802},
          {"coeff_b2", -0.0027404},
          {"coeff_b3", 0.0048181},
          {"coeff_b4", -0.1932526},
          {"coeff_b5", -0.1381226},
          {"coeff_b6", -0.2884586}},
         {6378206.4, 0, 0.00676866},
         "+proj=alsk",
         -172,
         -128,
         51,
         72,
         1e-3,
         -152,
         64},
        {"modified stereographic, Miller oblated",
         "modstero",
         {{"centre_merid", deg(20)},
          {"centre_lat", deg(18)},
          {"num_const", 3, 'l'},
          {"coeff_a1", 0.9245},
          {"coeff_a3", 0.01943}},
         kSphere,
         "+proj=mil_os",
         -20,
         60,
         -40,
         70,
         1e-3,
         20,
         18},
        {"modified stereographic, one unit coefficient on the sphere",
         "modstero",
         {{"centre_merid", deg(-10)},
          {"centre_lat", deg(35)},
          {"num_const", 1, 'l'},
          {"coeff_a1", 1}},
         kSphere,
         "+proj=stere +lat_0=35 +lon_0=-10",
         -60,
         40,
         -10,
         80,
         1e-3,
         -10,
         35},
        // Spheres, southern origins and single standard parallels of the families above: the
        // branches that the cases above leave out.
        {"Lambert closed form, one parallel, sphere, southern",
         "lamcon1",
         {{"false_east", 1000},
          {"scale_factor", 0.9999},
          {"centre_merid", deg(150)},
          {"centre_lat", deg(-35)}},
         kSphere,
         "+proj=lcc +lat_1=-35 +lat_0=-35 +lon_0=150 +k_0=0.9999 +x_0=1000",
         120,
         180,
         -90,
         0,
         1e-3,
         150,
         -35},
        // GCTP.
        {"GCTP UTM zone 33",
         "usgs",
         {},
         kClarke66,
         "+proj=utm +zone=33",
         12,
         18,
         0,
         84,
         2e-3,
         15,
         0,
         utm_key.c_str(),
         gctp},
        {"GCTP transverse Mercator",
         "usgs",
         {},
         kClarke66,
         "+proj=tmerc +lon_0=9 +k=0.9996 +x_0=500000 +y_0=100",
         6,
         12,
         30,
         70,
         2e-3,
         9,
         0,
         tm_key,
         gctp},
    };
}

// The radical inverse of i in the given base: a low-discrepancy sequence in [0, 1).
double radical_inverse(int i, int base) {
    // The digits of i are mirrored behind the point, lowest digit first. For i = 6 in base 2
    // (binary 110) the steps add 0 * 1/2, 1 * 1/4 and 1 * 1/8, giving 0.375; for i = 5 in base 3
    // (digits 12) they add 2/3 and 1/9, giving 0.778.
    double f = 1, r = 0;
    // An i of 0 skips the loop and gives 0. The base must be at least 2, because dividing by 1
    // would leave i unchanged and the loop would not end.
    while (i > 0) {
        // f is a double, so this is a true division and gives the weight of the current digit; it
        // must come before the digit is added.
        f /= base;
        r += f * (i % base);
        i /= base;
    }
    return r;
}

} // namespace

// The reciprocal flattening wins when both it and es are set, and proj() chooses in the same
// order. The two must keep agreeing, or our operations and PROJ's would run on different
// ellipsoids.
double Ellipsoid::e() const {
    if (rf != 0) {
        const double f = 1 / rf;
        // From the flattening f, the squared eccentricity is 2f - f * f. For a reciprocal
        // flattening of 297, f = 0.003367, the square is 0.0067227 and the result 0.08199.
        return std::sqrt(2 * f - f * f);
    }
    // With es = 0.00676866 this gives about 0.08227; with es also 0 it gives 0, the sphere.
    return std::sqrt(es);
}

// This text is appended to a case's projection string by proj_of, after a blank. The radius keeps
// four decimals and the reciprocal flattening twelve, as many as the longest figure in the table
// has, while es gets 17 significant digits so that it reads back as the same double.
std::string Ellipsoid::proj() const {
    // The longest text the table produces is far below 80 characters. GRS 80 gives
    // "+a=6378137.0000 +rf=298.257222101000" and the sphere "+R=6371000.0000".
    char text[80];
    if (rf != 0)
        std::snprintf(text, sizeof text, "+a=%.4f +rf=%.12f", a, rf);
    else if (es != 0)
        std::snprintf(text, sizeof text, "+a=%.4f +es=%.17g", a, es);
    else
        std::snprintf(text, sizeof text, "+R=%.4f", a);
    return text;
}

// False means that PROJ's result at this point is no yardstick. The function agree then leaves out
// both comparisons with PROJ there, but still runs our forward and backward, so our own round trip
// and our refusals are judged at each point that comes through.
bool proj_judges(const Case &c, double lon, double lat) {
    // One matching zone is enough, and its limits belong to it. The longitude is measured from the
    // central meridian and wrapped into -180 to 180, so a dlon of 180 covers all longitudes. For
    // the Van der Grinten at latitude 10, a point 2 degrees from the meridian is left out by the
    // zone {3, -15, 15}, while one 5 degrees away is judged.
    for (const Case::Area &a : c.proj_off)
        if (std::fabs(std::remainder(lon - c.lon0, 360)) <= a.dlon && lat >= a.lat_from &&
            lat <= a.lat_to)
            return false;
    // Reached at once for a case without zones, which is the state of most rows.
    return true;
}

// Where PROJ is off itself (checked against the formulae evaluated to 40 digits).
std::vector<Case> with_proj_zones(std::vector<Case> table) {
    // The list replaces what the case had, it isn't added to it, so all zones of one projection
    // belong in a single call, as for Eckert IV. The name must match the table's first column
    // exactly: a name without a match changes nothing and raises no error.
    auto off = [&](const char *what, std::vector<Case::Area> areas) {
        // The whole name is compared, so "Lambert azimuthal, north polar" doesn't touch the row
        // whose name goes on with "sphere"; that one is compared right up to the pole.
        for (Case &c : table)
            if (std::strcmp(c.what, what) == 0)
                c.proj_off = areas;
    };
    // Members are dlon, then the lower and upper latitude. The caps take in all longitudes within
    // 0.001 degrees of a pole, about 111 m. Of the points that area_points puts near a pole, those
    // 5e-4 and 8e-4 degrees away fall inside, those 3e-3 and 1e-2 away are still compared.
    const Case::Area north = {180, 89.999, 90}, south = {180, -90, -89.999};
    // The authalic latitude's q at the pole less q near it, subtracted: decimetres.
    off("Lambert azimuthal, north polar", {north});
    // The loss of digits is the same at either pole, so this row gets the mirrored cap.
    off("Lambert azimuthal, south polar", {south});
    // Its iteration stops short within a hundredth of a degree of a pole and gives the pole.
    off("Eckert IV", {{180, 89.98, 90}, {180, -90, -89.98}});
    // sqrt(1 - x^2 - 2Ax) and A(G - P^2) + sqrt(...) lose their digits near the equator, and
    // near the central meridian up to 13 degrees from it.
    off("Van der Grinten", {{180, -1, 1}, {3, -15, 15}});
    // 1 - cos(E) near the equator.
    off("polyconic, Brazil", {{180, -1e-4, 1e-4}});
    // The band reaches 1e-4 degrees, about 11 m, to each side of the equator at all longitudes.
    // The limits are inclusive, so points that area_points sets exactly 1e-4 from the equator are
    // left out and those 1e-3 away are compared.
    off("polyconic, northern origin", {{180, -1e-4, 1e-4}});
    // This happens on the sphere too, as the cancellation lies in the formula and not in the
    // ellipsoid's terms.
    off("polyconic, sphere", {{180, -1e-4, 1e-4}});
    // The Aitoff half vanishes where acos(cos(lat) cos(dlam/2)) rounds to 0.
    off("Winkel tripel", {{1e-5, -90, 90}});
    // Its iteration stops short near the poles.
    off("Mollweide", {{180, 89.99, 90}, {180, -90, -89.99}});
    // The table came in by value, so the changes were made to this function's own rows; returning
    // the parameter moves them out without copying.
    return table;
}

// Callers share one table for the life of the program, so references to its rows stay valid and
// can be kept.
const std::vector<Case> &cases() {
    // Built at the first call, and C++ makes that initialisation happen once even when threads
    // arrive together. The zones are set before the table becomes const, so no caller can see a
    // row without them.
    static const std::vector<Case> table = with_proj_zones(make_cases());
    return table;
}

// For a positive count this returns exactly that many longitude and latitude pairs in degrees.
// They come from two sources: an even cover of the area, and special points on or next to lines
// where projection formulae tend to lose digits or change branch. The sequence holds no
// randomness, so a failing point turns up again in the next run.
std::vector<std::array<double, 2>> area_points(const Case &c, int count) {
    std::vector<std::array<double, 2>> special;
    // The limits are inclusive, so a pole or an edge that is itself a limit keeps its points.
    auto inside = [&](double lon, double lat) {
        return lon >= c.lon_min && lon <= c.lon_max && lat >= c.lat_min && lat <= c.lat_max;
    };
    // Points outside the area are dropped, not moved to its border, and longitudes aren't wrapped.
    // For the area 112 to 154 around 132 the edge candidates near 312 and -48 vanish; for -280 to
    // 80 around -100 those near 80 and -280 stay. The number of special points therefore differs
    // from case to case.
    auto add = [&](double lon, double lat) {
        if (inside(lon, lat))
            special.push_back({lon, lat});
    };
    // Both in degrees. An area of 112 to 154 by -44 to -10 gives 42 and 34.
    const double width = c.lon_max - c.lon_min, height = c.lat_max - c.lat_min;
    // Distances from a line, in degrees: a tenth of a millimetre to a kilometre.
    const double near_line[] = {1e-9, 1e-7, 1e-6, 3e-6, 1e-5, 1e-4, 1e-3, 1e-2};
    // From a pole, where the inverse of any projection whose pole is a point or a line is
    // ill-conditioned within a few metres: from 50 m on.
    const double near_pole[] = {5e-4, 8e-4, 1e-3, 3e-3, 1e-2};
    // Nine stations along each line. Each one offers 8 * 2 * 6 = 96 points near lines, 10 near
    // poles and 4 on lines, so with the origin at the end there are at most 9 * 110 + 1 = 991
    // special points.
    const int along = 9;
    for (int k = 0; k < along; ++k) {
        // The middle of the k-th ninth, which keeps the stations off the area's corners: u runs
        // from 1/18 to 17/18. In the area 112 to 154 by -44 to -10 the first station is at 114.33
        // and -42.11.
        const double u = (k + 0.5) / along;
        const double lon = c.lon_min + width * u, lat = c.lat_min + height * u;
        for (double d : near_line) {
            // Both sides are tried because a formula may take another branch, or another sign, on
            // each side of the line.
            for (double s : {-1.0, 1.0}) {
                add(lon, s * d);            // the equator
                // Here the longitude difference is tiny, where a formula that subtracts nearly
                // equal numbers or divides by the difference shows its error.
                add(c.lon0 + s * d, lat);   // the central meridian
                // The points lie just inside the seam opposite the central meridian, where a
                // longitude difference wraps from 180 to -180. They survive in areas that reach
                // all the way round and are dropped in regional ones.
                add(c.lon0 + 180 - d, lat); // the edges
                add(c.lon0 - 180 + d, lat);
                // The factor k + 1 spreads the nine stations over distances of d to 9d, since at
                // the origin there is no line to walk along. The largest offset is 9 * 0.01 = 0.09
                // degrees. This step goes east and west, the next one north and south.
                add(c.lon0 + s * d * (k + 1), c.lat0); // the origin
                add(c.lon0, c.lat0 + s * d * (k + 1));
            }
        }
        // Kept apart from the other distances because the shortest one here, 5e-4 degrees, is
        // already some 56 m. Only areas that come this close to a pole keep these points.
        for (double d : near_pole) {
            add(lon, 90 - d);
            add(lon, -90 + d);
        }
        // These four calls put points exactly on a line or at a pole, where a difference is 0 and
        // not merely small, so guards against a zero divisor are exercised as well.
        add(lon, 0);
        add(c.lon0, lat);
        // The pole is given under nine longitudes, though its longitude is arbitrary. The ground
        // distance in agree tolerates this: it weights the longitude difference by the cosine of
        // the wanted latitude, which is practically 0 here.
        add(lon, 90);
        add(lon, -90);
    }
    // The origin goes in last, so it is the first to be dropped when count doesn't leave room for
    // all special points.
    add(c.lon0, c.lat0);
    std::vector<std::array<double, 2>> pts;
    // The cover fills what the special points leave free: with a count of 1000 and 300 special
    // points it gets 700. When they would take everything, it gets half: a count of 200 against
    // 300 special points gives 100 of the cover and the first 100 special ones. A count above 991
    // leaves room for all of them.
    const int cover = count > static_cast<int>(special.size())
                          ? count - static_cast<int>(special.size())
                          : count / 2;
    // Starting at 1 avoids the value 0 in both bases, the south-west corner. Bases 2 and 3 share
    // no factor, so the two coordinates don't fall into step. In the area 112 to 154 by -44 to -10
    // the first point is 133 and -32.67 (1/2 and 1/3), the second 122.5 and -21.33 (1/4 and 2/3).
    for (int i = 1; i <= cover; ++i)
        pts.push_back({c.lon_min + width * radical_inverse(i, 2),
                       c.lat_min + height * radical_inverse(i, 3)});
    for (const auto &p : special) {
        // This cuts the list short in the halved case above; otherwise the sizes add up to count
        // and the loop runs to its end.
        if (static_cast<int>(pts.size()) >= count)
            break;
        pts.push_back(p);
    }
    return pts;
}

// Builds the parameter block of one projection as the library would need it and takes over its two
// operations. A failure doesn't throw: it leaves a text in error_ and returns early, so callers
// such as agree must look at error() before they call forward or backward.
BaseOps::BaseOps(const Case &c) {
    // Held for the whole constructor, which starts the library, walks its registry and runs init;
    // the guard releases it on the early returns too.
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    // The call is made for its status alone: it must succeed before the registry is read below.
    if (gdt_inq_next_base(nullptr) != 0) {
        error_ = "the geodetic library does not start";
        return;
    }
    // Stays null when no registered projection bears the case's type name, which the test after
    // the loop turns into an error.
    kestrum::geo::BaseProjection *base = nullptr;
    for (int i = 0; i < kestrum::geo::base_projection_count(); ++i) {
        kestrum::geo::BaseProjection *b = kestrum::geo::base_projection(i);
        // Empty slots and projections without a description are passed over before the name is
        // read. The comparison is exact, and as the loop doesn't stop at a match, the last one
        // registered under a name counts.
        if (b && b->desc && std::strcmp(c.type, b->desc->name) == 0)
            base = b;
    }
    if (!base) {
        error_ = std::string(c.type) + " is not registered";
        return;
    }
    // The size is rounded up to whole units of 8 bytes: a block of 100 bytes gets (100 + 7) / 8 =
    // 13 units, or 104 bytes. Filling with zeros is part of the set-up, because the table leaves
    // out parameters that are 0, such as the false origin of many cases.
    block_.assign((static_cast<size_t>(base->block_size) + 7) / 8, 0.0);
    for (const Param &p : c.params) {
        // The table keeps each value as a double, whatever its type. For 'l' and 'c' it is turned
        // back into an integer here; for 'd' the conversion is skipped, since a double may lie
        // outside the range of 32 bits.
        const int32_t integer = p.type == 'd' ? 0 : static_cast<int32_t>(p.value);
        // A hemisphere of 'N' was stored as the number 78 and becomes the character again.
        const char character = static_cast<char>(integer);
        // The pointer has to lead to an object of the very type that the letter announces, as it
        // is passed on without type information. The integer and character copies live until the
        // end of this pass of the loop, long enough for the call.
        const void *value = p.type == 'l'   ? static_cast<const void *>(&integer)
                            : p.type == 'c' ? static_cast<const void *>(&character)
                                            : static_cast<const void *>(&p.value);
        // The type letter is passed as a string, so it needs its terminating zero.
        const char type[2] = {p.type, '\0'};
        const int status = struct_mod(base->desc, block(), p.name, type, value);
        if (status != 0) {
            // The text names both the projection and the parameter, so a misspelt name in a long
            // row can be found at once.
            error_ = std::string(c.type) + " has no parameter " + p.name;
            return;
        }
    }
    // A negative offset marks a block without that field, and the value is then left out. The
    // offset counts bytes, hence the cast to char; memcpy writes the double without asking for
    // alignment at that place.
    auto put = [&](int offset, double v) {
        if (offset >= 0)
            std::memcpy(reinterpret_cast<char *>(block()) + offset, &v, sizeof v);
    };
    // Radius and eccentricity are written after the parameters and before init, so init sees a
    // complete block.
    put(base->radius_offset, c.ell.a);
    // The eccentricity itself, not its square: about 0.0818 for WGS 84 and 0 for a sphere.
    put(base->ecc_offset, c.ell.e());
    // The key is null except in the two GCTP cases. The block must not change its place or
    // contents afterwards, as the operations work on what init has left in it.
    if (base->init(block(), c.usgs_key) != 0) {
        error_ = std::string(c.type) + " does not initialise";
        return;
    }
    // Taken over last, when each step before has succeeded; an object with an error text doesn't
    // get this far.
    forward_ = base->forward;
    backward_ = base->backward;
}

} // namespace projection_cases
