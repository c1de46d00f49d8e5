// Stereographic ("stereo") on the ellipsoid in its oblique, equatorial and polar aspects, after
// Snyder, Map Projections: A Working Manual, chapter 21, with the conformal latitude of chapter 3.

#include "projections/stereo.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

// Projects through the conformal latitude, on which the ellipsoid can be treated as a sphere, and
// returns to the geodetic latitude with a series. The initialise operation has to run first: it
// chooses between a polar and an oblique form and derives the factors of the chosen one only.
// Forward and backward then branch on the same polar flag and merely read the record, so a change
// to a factor or sign in one direction needs its counterpart in the other. The install operation
// ties the named parameters to a static template record.
constexpr double pole_tolerance = 1e-10;
// Below this the point is the antipode of the centre (or the opposite pole), which the
// projection sends to infinity.
constexpr double antipode_tolerance = 1e-12;

StereoBlock templ;

// The divisor of the polar radius: t(phi) scaled to the map.
double polar_scale(const StereoBlock *b) {
    // A latitude of true scale takes precedence; its factor has no k0 in it, so scale_factor then
    // has no effect on the polar aspect.
    return b->true_scale != 0 ? b->true_scale : b->polar_factor;
}

} // namespace

extern "C" {

int gdt_stereo_init(void *block, const char *) {
    auto *b = static_cast<StereoBlock *>(block);
    const double a = b->radius;
    const double e = b->eccentricity;
    b->long_cut = b->centre_merid - M_PI;
    b->sign = 1.0;
    b->two_ak0 = 2.0 * a * b->scale_factor;
    // Zero tells polar_scale() that no latitude of true scale applies, so it must be cleared
    // before the branch below may set it.
    b->true_scale = 0;
    // At a pole both m1 and cos_chi1 vanish, and the oblique factor divided by cos_chi1 would be
    // 0/0; hence the separate polar form.
    b->polar = std::fabs(M_PI_2 - std::fabs(b->origin_lat)) <= pole_tolerance;
    if (!b->polar) {
        const double s1 = std::sin(b->origin_lat);
        const double m1 = std::cos(b->origin_lat) / std::sqrt(1.0 - e * e * s1 * s1);
        b->oblique_factor = b->two_ak0 * m1;
        b->chi1 = gdt_snyder_eqn_3_1(s1, e);
        b->sin_chi1 = std::sin(b->chi1);
        b->cos_chi1 = std::cos(b->chi1);
    } else {
        if (b->origin_lat < 0)
            b->sign = -1.0;
        // With e = 0 the root is 1 and the factor is plainly 2 a k0.
        b->polar_factor =
            b->two_ak0 / std::sqrt(std::pow(1.0 + e, 1.0 + e) * std::pow(1.0 - e, 1.0 - e));
        if (std::fabs(M_PI_2 - std::fabs(b->true_lat)) > pole_tolerance) {
            // Mirrored into the northern frame, so that one formula serves both poles: for the
            // south pole a true_lat of -71 degrees is used as +71.
            const double phic = b->sign * b->true_lat;
            const double sc = std::sin(phic);
            const double mc = std::cos(phic) / std::sqrt(1.0 - e * e * sc * sc);
            b->true_scale = a * mc / gdt_snyder_eqn_9_13(sc, e);
        }
    }
    gdt_snyder_init_3_5(e, b->series);
    return GDT_PROJ_OK;
}

int gdt_stereo_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const StereoBlock *>(block);
    // Needs no reduction to one turn, as only its sine and cosine are used.
    const double dlam = lon - b->centre_merid;
    double xp, yp;
    if (!b->polar) {
        // On the sphere the conformal latitude is the latitude itself.
        double sin_chi, cos_chi;
        if (b->eccentricity == 0) {
            sin_chi = std::sin(lat);
            cos_chi = std::cos(lat);
        } else {
            const double chi = gdt_snyder_eqn_3_1(std::sin(lat), b->eccentricity);
            sin_chi = std::sin(chi);
            cos_chi = std::cos(chi);
        }
        const double cos_dlam = std::cos(dlam);
        // With the centre on the equator sin_chi1 is 0 and cos_chi1 and m1 are 1, which reduces
        // the general formula to the shorter one below. The backward needs no such case.
        if (std::fabs(b->origin_lat) >= 1e-12) {
            // This is 1 + cos(c), c being the angular distance from the centre. At a distance
            // delta short of the antipode it is about delta^2 / 2, so the tolerance of 1e-12 cuts
            // off some 1.4e-6 radians around it.
            const double d = 1.0 + b->sin_chi1 * sin_chi + b->cos_chi1 * cos_chi * cos_dlam;
            if (d < antipode_tolerance)
                return GDT_PROJ_INFINITE;
            const double aa = b->oblique_factor / (b->cos_chi1 * d);
            xp = aa * cos_chi * std::sin(dlam);
            yp = aa * (b->cos_chi1 * sin_chi - b->sin_chi1 * cos_chi * cos_dlam);
        } else {
            const double d = 1.0 + cos_chi * cos_dlam;
            if (d < antipode_tolerance)
                return GDT_PROJ_INFINITE;
            const double aa = b->two_ak0 / d;
            xp = aa * cos_chi * std::sin(dlam);
            yp = aa * sin_chi;
        }
    } else {
        const double s = b->sign * std::sin(lat);
        if (1.0 + s < antipode_tolerance)
            return GDT_PROJ_INFINITE; // the opposite pole
        // t = sqrt((1 - s)/(1 + s)) ((1 + e s)/(1 - e s))^(e/2), its first factor as
        // tan(pi/4 - lat/2): computed from s it would lose its digits next to the pole.
        const double es = b->eccentricity * s;
        const double t = std::tan(M_PI_4 - b->sign * lat / 2) *
                         std::pow((1 + es) / (1 - es), b->eccentricity / 2);
        const double rho = t * polar_scale(b);
        xp = rho * std::sin(dlam);
        // The central meridian runs down the map from the north pole and up from the south pole,
        // hence the sign.
        yp = -b->sign * rho * std::cos(dlam);
    }
    return kestrum::geo::deliver(b->false_east + xp, b->false_north + yp, x, y);
}

int gdt_stereo_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const StereoBlock *>(block);
    const double xx = x - b->false_east;
    const double yy = y - b->false_north;
    const double rho = std::hypot(xx, yy);
    if (!b->polar) {
        double chi, lam = b->centre_merid;
        // At the centre the direction is undefined and the formulae below would divide by rho = 0.
        if (rho < 1e-12) {
            chi = b->chi1;
        } else {
            // Inverts the forward's radius; cos_chi1 stands on the other side of the quotient
            // because the forward divided by it.
            const double ce = 2.0 * std::atan2(rho * b->cos_chi1, b->oblique_factor);
            const double sin_ce = std::sin(ce);
            const double cos_ce = std::cos(ce);
            chi = gdt_asin(yy * sin_ce * b->cos_chi1 / rho + cos_ce * b->sin_chi1);
            lam += std::atan2(xx * sin_ce, rho * b->cos_chi1 * cos_ce - yy * b->sin_chi1 * sin_ce);
        }
        return kestrum::geo::deliver_geographic(lam, chi + gdt_snyder_eqn_3_35(chi, b->series), lon,
                                                lat);
    }
    const double t = rho / polar_scale(b);
    // Undoes the tangent in the northern frame, where t = 0 is the pole itself and t = 1 gives chi
    // = 0, the equator. The sign is put back only on delivery.
    const double chi = M_PI_2 - 2.0 * std::atan(t);
    double lam;
    // Points on an axis take their longitude directly. The pole itself, with both offsets 0, falls
    // in this first case and gets the central meridian.
    if (std::fabs(xx) < 1e-7)
        lam = b->centre_merid + (yy * b->sign > 0 ? M_PI : 0.0);
    else if (std::fabs(yy) >= 1e-7)
        lam = b->centre_merid + b->sign * std::atan2(b->sign * xx, -b->sign * yy);
    else
        lam = b->centre_merid + (xx >= 0 ? M_PI_2 : -M_PI_2);
    return kestrum::geo::deliver_geographic(
        lam, b->sign * (chi + gdt_snyder_eqn_3_35(chi, b->series)), lon, lat);
}

int gdt_stereo_install(void) {
    StereoBlock &t = templ;
    gdt_proj_create("stereo", &t, sizeof(StereoBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("origin_lat", &t.origin_lat, "d");
    // Read only when origin_lat is a pole; a value at either pole leaves the scale to
    // scale_factor.
    gdt_proj_ins_par("true_lat", &t.true_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_stereo_init, gdt_stereo_forward,
                                           gdt_stereo_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
