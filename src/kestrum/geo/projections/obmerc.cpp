// Hotine oblique Mercator with the central line given by its azimuth at a centre point
// ("obmerc_b", "obmerc_c"), after Snyder, Map Projections: A Working Manual, chapter 9; u is
// measured from the natural origin.

#include "projections/obmerc.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

// Converts geographic coordinates to and from grid coordinates through a skew pair (u, v), u
// running along the central line and v across it. Both projections register on the one templ and
// differ only in the initialise operation, which picks the azimuth of the final rotation.
// init_common derives the constants that the forward and the backward read, so it has to succeed
// before either runs. The forward goes from latitude to q, then to uu, v and u, and rotates last;
// the backward undoes the rotation first.
constexpr double kEdge = 1e-10;
constexpr double kUnit = 1e-12;

ObmercBlock templ;

int init_common(ObmercBlock *b) {
    const double e = b->eccentricity, e2 = e * e;
    const double latc = b->origin_lat, alpha = b->azimuth_angl;
    b->long_cut = b->origin_long - M_PI;
    b->sin_theta = std::sin(alpha);
    b->cos_theta = std::cos(alpha);
    const double s = std::sin(latc), c = std::cos(latc);
    b->b = std::sqrt(1 + e2 * c * c * c * c / (1 - e2));
    b->a = b->radius * b->b * b->scale_factor * std::sqrt(1 - e2) / (1 - e2 * s * s);
    const double t0 = gdt_snyder_eqn_9_13(s, e);
    const double d = b->b * std::sqrt(1 - e2) / (c * std::sqrt(1 - e2 * s * s));
    double d2 = d * d;
    // A centre and azimuth whose central line cannot pass through the centre leave no grid.
    if (!(d2 - 1 >= -kUnit))
        return GDT_PROJ_NO_CONVERGENCE;
    // On the equator s = 0 and c = 1, so d is exactly 1 in theory, and rounding can leave d2 a
    // hair below it; the square root would then be NaN.
    if (d2 - 1 < kUnit)
        d2 = 1;
    const double root = std::sqrt(d2 - 1);
    // d + root and d - root are reciprocals, so the hemisphere only flips the sign of g: d = 1.25
    // gives root = 0.75, f = 2 or 0.5, and g = 0.75 or -0.75.
    const double f = latc >= 0 ? d + root : d - root;
    b->e = f * std::pow(t0, b->b);
    b->gamma0 = std::asin(std::sin(alpha) / d);
    const double g = (f - 1 / f) / 2;
    // G tan(gamma0) is 1 for a central line along the aposphere's equator; beyond rounding of
    // that it has no natural origin.
    const double sin_shift = g * std::tan(b->gamma0);
    // Written as a negated comparison, the test refuses a NaN as well.
    if (!(std::fabs(sin_shift) <= 1 + kUnit))
        return GDT_PROJ_NO_CONVERGENCE;
    // The clamp absorbs the kUnit allowed above, since the arcsine of a value just beyond 1 is
    // NaN.
    b->lon0 = b->origin_long - std::asin(std::fmax(-1.0, std::fmin(1.0, sin_shift))) / b->b;
    b->sin_gamma0 = std::sin(b->gamma0);
    b->cos_gamma0 = std::cos(b->gamma0);
    gdt_snyder_init_3_5(e, b->conformal);
    return GDT_PROJ_OK;
}

// The two projections register the same parameters and share their operations.
int install(const char *name, gdt_init_func init) {
    ObmercBlock &t = templ;
    gdt_proj_create(name, &t, sizeof(ObmercBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("azimuth_angl", &t.azimuth_angl, "d");
    gdt_proj_ins_par("origin_lat", &t.origin_lat, "d");
    gdt_proj_ins_par("origin_long", &t.origin_long, "d");
    return kestrum::geo::finish_projection(t, init, gdt_obmerc_forward, gdt_obmerc_backward,
                                           GDT_PROJ_MODE_NONE);
}

} // namespace

extern "C" {

int gdt_obmerc_b_init(void *block, const char *) {
    return init_common(static_cast<ObmercBlock *>(block));
}

int gdt_obmerc_c_init(void *block, const char *) {
    auto *b = static_cast<ObmercBlock *>(block);
    const int status = init_common(b);
    // Replaces the azimuth at the centre that init_common stored, so it has to follow that call.
    b->sin_theta = b->sin_gamma0;
    b->cos_theta = b->cos_gamma0;
    return status;
}

int gdt_obmerc_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const ObmercBlock *>(block);
    const double ab = b->a / b->b;
    double u, v;
    // At a pole q runs to zero or infinity and uu would become infinity over infinity, so the
    // limits of v and u are used; longitude plays no part in them.
    if (std::fabs(M_PI_2 - std::fabs(lat)) <= kEdge) {
        v = ab * std::log(std::tan(M_PI_4 + (lat >= 0 ? -b->gamma0 : b->gamma0) / 2));
        u = ab * lat;
    } else {
        // On the ellipsoid b is not 1, so sin(b dlam) does not repeat with each full turn of
        // longitude; the difference has to be reduced before it is multiplied.
        const double dlam = gdt_normal_pi(lon - b->lon0);
        const double q = b->e / std::pow(gdt_snyder_eqn_9_13(std::sin(lat), b->eccentricity), b->b);
        const double s = (q - 1 / q) / 2, t = (q + 1 / q) / 2;
        const double vv = std::sin(b->b * dlam);
        const double uu = (s * b->sin_gamma0 - vv * b->cos_gamma0) / t;
        // The logarithm for v has no finite value at uu = 1 or -1.
        if (std::fabs(std::fabs(uu) - 1) < kUnit)
            return GDT_PROJ_INFINITE;
        v = b->a * std::log((1 - uu) / (1 + uu)) / (2 * b->b);
        const double cos_bl = std::cos(b->b * dlam);
        u = std::fabs(cos_bl) >= kUnit
                ? ab * std::atan2(s * b->cos_gamma0 + vv * b->sin_gamma0, cos_bl)
                : b->a * b->b * dlam;
    }
    return kestrum::geo::deliver(b->false_east + v * b->cos_theta + u * b->sin_theta,
                                 b->false_north + u * b->cos_theta - v * b->sin_theta, x, y);
}

int gdt_obmerc_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const ObmercBlock *>(block);
    const double xx = x - b->false_east, yy = y - b->false_north;
    const double v = xx * b->cos_theta - yy * b->sin_theta;
    const double u = yy * b->cos_theta + xx * b->sin_theta;
    // Inverts the forward's logarithm: on the central line's normal with vv = 0 and gamma0 = 90
    // degrees, uu = 0.6 gives v = -0.693 a/b there, and here q = 2, s = 0.75, t = 1.25 and uu =
    // 0.6 again.
    const double q = std::exp(-b->b * v / b->a);
    const double s = (q - 1 / q) / 2, t = (q + 1 / q) / 2;
    const double vv = std::sin(b->b * u / b->a);
    const double uu = (vv * b->cos_gamma0 + s * b->sin_gamma0) / t;
    // Every longitude meets at a pole, so lon0 stands for them; the quotient below would divide by
    // zero at uu = 1.
    if (std::fabs(std::fabs(uu) - 1) < kUnit)
        return kestrum::geo::deliver(b->lon0, uu >= 0 ? M_PI_2 : -M_PI_2, lon, lat);
    const double tt = std::pow(b->e / std::sqrt((1 + uu) / (1 - uu)), 1 / b->b);
    const double chi = M_PI_2 - 2 * std::atan(tt);
    const double phi = chi + gdt_snyder_eqn_3_35(chi, b->conformal);
    const double lam = b->lon0 - gdt_normal_pi(std::atan2(s * b->cos_gamma0 - vv * b->sin_gamma0,
                                                          std::cos(b->b * u / b->a))) /
                                     b->b;
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_obmerc_b_install(void) {
    return install("obmerc_b", gdt_obmerc_b_init);
}

int gdt_obmerc_c_install(void) {
    return install("obmerc_c", gdt_obmerc_c_init);
}

} // extern "C"
