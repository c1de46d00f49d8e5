// Modified-stereographic conformal projections ("modstero"): an oblique stereographic of the
// sphere or of the conformal sphere followed by a complex polynomial of up to ten terms, after
// Snyder, Map Projections: A Working Manual, chapter 22.

#include "projections/modstero.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double eps7 = 1e-7;
constexpr double eps10 = 1e-10;
constexpr double eps12 = 1e-12;
// Below this the point is the antipode of the centre, which the projection sends to infinity.
constexpr double antipode_tolerance = 1e-12;

ModsteroBlock templ;

// Conformal latitude of phi: 0, or -2 where it is undefined.
int conformal_latitude(double phi, double e, double *chi) {
    const double s = e * std::sin(phi);
    if (std::fabs(1.0 + s) < eps7 || (1.0 - s) / (1.0 + s) < 0)
        return GDT_PROJ_NO_CONVERGENCE;
    const double angle = M_PI_4 + phi / 2.0;
    if (!(std::fabs(std::fabs(angle) - M_PI_2) > eps10))
        return GDT_PROJ_NO_CONVERGENCE;
    *chi = 2.0 * std::atan(std::tan(angle) * std::pow((1.0 - s) / (1.0 + s), e / 2.0)) - M_PI_2;
    return GDT_PROJ_OK;
}

// sum over j = 1..n of C_j zeta^j by Horner's rule, and its derivative when asked for. Plain
// complex arithmetic: a polynomial that overflows gives non-finite parts, which the operations
// report as a point off the map.
struct Complex {
    double re, im;
};

inline Complex times(Complex u, Complex v) {
    return {u.re * v.re - u.im * v.im, u.re * v.im + u.im * v.re};
}

Complex polynomial(const ModsteroBlock *b, Complex zeta, Complex *derivative) {
    const int n = b->num_const;
    if (n == 0) {
        if (derivative)
            *derivative = {0, 0};
        return {0, 0};
    }
    // p = C_n + zeta (C_(n-1) + ...), the sum over zeta; dp its derivative.
    Complex p{b->coeffs[n - 1].re, b->coeffs[n - 1].im}, dp{0, 0};
    for (int j = n - 1; j >= 1; --j) {
        dp = times(dp, zeta);
        dp.re += p.re;
        dp.im += p.im;
        p = times(p, zeta);
        p.re += b->coeffs[j - 1].re;
        p.im += b->coeffs[j - 1].im;
    }
    if (derivative)
        *derivative = {p.re + (dp.re * zeta.re - dp.im * zeta.im),
                       p.im + (dp.re * zeta.im + dp.im * zeta.re)};
    return times(p, zeta);
}

} // namespace

extern "C" {

int gdt_modstero_init(void *block, const char *) {
    auto *b = static_cast<ModsteroBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    b->sin_phi1 = std::sin(b->centre_lat);
    b->cos_phi1 = std::cos(b->centre_lat);
    // The record holds ten coefficient pairs.
    if (b->num_const < 0 || b->num_const > MODSTERO_MAX_CONST)
        return GDT_PROJ_NO_CONVERGENCE;
    for (int j = 0; j < MODSTERO_MAX_CONST; ++j)
        b->coeffs[j] = gdt_complex{b->coeff_a[j], b->coeff_b[j], 0};
    b->ellipsoid = std::fabs(b->eccentricity) >= eps7;
    if (!b->ellipsoid)
        return GDT_PROJ_OK;
    b->e2 = b->eccentricity * b->eccentricity;
    double chi1;
    if (conformal_latitude(b->centre_lat, b->eccentricity, &chi1) != GDT_PROJ_OK)
        return GDT_PROJ_NO_CONVERGENCE;
    b->sin_chi1 = std::sin(chi1);
    b->cos_chi1 = std::cos(chi1);
    gdt_snyder_init_3_5(b->eccentricity, b->conformal);
    return GDT_PROJ_OK;
}

int gdt_modstero_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const ModsteroBlock *>(block);
    const double dlam = lon - b->centre_merid;
    const double cos_dlam = std::cos(dlam);
    const double sin_dlam = std::sin(dlam);
    double sin1 = b->sin_phi1, cos1 = b->cos_phi1;
    double sin_p = std::sin(lat), cos_p = std::cos(lat);
    if (b->ellipsoid) {
        double chi;
        if (conformal_latitude(lat, b->eccentricity, &chi) != GDT_PROJ_OK)
            return GDT_PROJ_NO_CONVERGENCE;
        if (std::fabs(cos_p / std::sqrt(1.0 - b->e2 * sin_p * sin_p)) < eps7)
            return GDT_PROJ_NO_CONVERGENCE; // a pole
        sin1 = b->sin_chi1;
        cos1 = b->cos_chi1;
        sin_p = std::sin(chi);
        cos_p = std::cos(chi);
    }
    const double d = 1.0 + sin1 * sin_p + cos1 * cos_p * cos_dlam;
    if (d < antipode_tolerance)
        return GDT_PROJ_INFINITE;
    const double k = 2.0 / d;
    const Complex zeta{k * cos_p * sin_dlam, k * (cos1 * sin_p - sin1 * cos_p * cos_dlam)};
    const Complex z = polynomial(b, zeta, nullptr);
    return kestrum::geo::deliver(b->false_east + b->radius * z.re,
                                 b->false_north + b->radius * z.im, x, y);
}

int gdt_modstero_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const ModsteroBlock *>(block);
    const Complex target{(x - b->false_east) / b->radius, (y - b->false_north) / b->radius};
    // Newton's method on the polynomial, from the target itself.
    Complex zeta = target;
    int steps = 0;
    for (;;) {
        Complex slope;
        const Complex p = polynomial(b, zeta, &slope);
        const Complex f{p.re - target.re, p.im - target.im};
        const double norm = slope.re * slope.re + slope.im * slope.im;
        const Complex delta{(f.re * slope.re + f.im * slope.im) / norm,
                            (f.im * slope.re - f.re * slope.im) / norm};
        zeta.re -= delta.re;
        zeta.im -= delta.im;
        ++steps;
        if ((std::fabs(delta.re) <= eps12 && std::fabs(delta.im) <= eps12) || steps > 100 ||
            !(norm > 0))
            break;
    }
    if (steps >= 100 || !std::isfinite(zeta.re) || !std::isfinite(zeta.im))
        return GDT_PROJ_NO_CONVERGENCE;
    // The point of the (conformal) sphere from the stereographic plane: with D = 1 + rho^2/4,
    // sin(c)/rho = 1/D and cos(c) = (1 - rho^2/4)/D, so that the centre itself and points a few
    // decimetres from it need no case of their own.
    if (zeta.re == 0 && zeta.im == 0)
        return kestrum::geo::deliver_geographic(b->centre_merid, b->centre_lat, lon, lat);
    const double q = (zeta.re * zeta.re + zeta.im * zeta.im) / 4;
    const double d = 1 + q;
    const double cos_c = (1 - q) / d, east = zeta.re / d, north = zeta.im / d;
    const double sin1 = b->ellipsoid ? b->sin_chi1 : b->sin_phi1;
    const double cos1 = b->ellipsoid ? b->cos_chi1 : b->cos_phi1;
    double dlam, chi;
    kestrum::geo::point_from_origin(cos_c, east, north, sin1, cos1, &dlam, &chi);
    const double lam = b->centre_merid + dlam;
    if (!b->ellipsoid)
        return kestrum::geo::deliver_geographic(lam, chi, lon, lat);
    const double angle = M_PI_4 + chi / 2.0;
    if (!(std::fabs(std::fabs(angle) - M_PI_2) > eps10))
        return GDT_PROJ_NO_CONVERGENCE;
    const double t = std::tan(angle);
    const double e = b->eccentricity;
    // The iteration starts from the series for the geodetic latitude, which leaves it one or two
    // steps from convergence.
    double phi = chi + gdt_snyder_eqn_3_35(chi, b->conformal);
    for (int i = 1;; ++i) {
        const double s = e * std::sin(phi);
        if (std::fabs(1.0 - s) < eps7 || (1.0 + s) / (1.0 - s) < 0)
            return GDT_PROJ_NO_CONVERGENCE;
        const double next = 2.0 * std::atan(t * std::pow((1.0 + s) / (1.0 - s), e / 2.0)) - M_PI_2;
        const bool done = std::fabs(next - phi) < eps12;
        phi = next;
        if (done)
            break;
        if (i >= 100)
            return GDT_PROJ_NO_CONVERGENCE;
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_modstero_install(void) {
    ModsteroBlock &t = templ;
    gdt_proj_create("modstero", &t, sizeof(ModsteroBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    gdt_proj_ins_par("num_const", &t.num_const, "l");
    static const char *const a_names[MODSTERO_MAX_CONST] = {
        "coeff_a1", "coeff_a2", "coeff_a3", "coeff_a4", "coeff_a5",
        "coeff_a6", "coeff_a7", "coeff_a8", "coeff_a9", "coeff_a10"};
    static const char *const b_names[MODSTERO_MAX_CONST] = {
        "coeff_b1", "coeff_b2", "coeff_b3", "coeff_b4", "coeff_b5",
        "coeff_b6", "coeff_b7", "coeff_b8", "coeff_b9", "coeff_b10"};
    for (int j = 0; j < MODSTERO_MAX_CONST; ++j)
        gdt_proj_ins_par(a_names[j], &t.coeff_a[j], "d");
    for (int j = 0; j < MODSTERO_MAX_CONST; ++j)
        gdt_proj_ins_par(b_names[j], &t.coeff_b[j], "d");
    return kestrum::geo::finish_projection(t, gdt_modstero_init, gdt_modstero_forward,
                                           gdt_modstero_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
