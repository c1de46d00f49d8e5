// Modified-stereographic conformal projections ("modstero"): an oblique stereographic of the
// sphere or of the conformal sphere followed by a complex polynomial of up to ten terms, after
// Snyder, Map Projections: A Working Manual, chapter 22.

#include "projections/modstero.h"
#include "projections/registration.h"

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

// sum over j = 1..n of C_j zeta^j, and its derivative when asked for.
gdt_complex polynomial(const ModsteroBlock *b, gdt_complex zeta, gdt_complex *derivative) {
    gdt_complex sum{0, 0, 0}, slope{0, 0, 0}, power{1, 0, 0}; // power = zeta^(j-1)
    for (int j = 1; j <= b->num_const; ++j) {
        const gdt_complex c = b->coeffs[j - 1];
        slope = gdt_complex_add(slope, gdt_complex_multiply(gdt_complex{double(j), 0, 0},
                                                            gdt_complex_multiply(c, power)));
        power = gdt_complex_multiply(power, zeta);
        sum = gdt_complex_add(sum, gdt_complex_multiply(c, power));
    }
    if (derivative)
        *derivative = slope;
    return sum;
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
    const gdt_complex zeta{k * cos_p * sin_dlam, k * (cos1 * sin_p - sin1 * cos_p * cos_dlam), 0};
    const gdt_complex z = polynomial(b, zeta, nullptr);
    return kestrum::geo::deliver(b->false_east + b->radius * z.re,
                                 b->false_north + b->radius * z.im, x, y);
}

int gdt_modstero_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const ModsteroBlock *>(block);
    const gdt_complex target{(x - b->false_east) / b->radius, (y - b->false_north) / b->radius, 0};
    // Newton's method on the polynomial, from the target itself.
    gdt_complex zeta = target;
    int steps = 0;
    for (;;) {
        gdt_complex slope;
        const gdt_complex f = gdt_complex_subtract(polynomial(b, zeta, &slope), target);
        const gdt_complex delta = gdt_complex_divide(f, slope);
        zeta = gdt_complex_subtract(zeta, delta);
        ++steps;
        if ((std::fabs(delta.re) <= eps12 && std::fabs(delta.im) <= eps12) || steps > 100)
            break;
    }
    if (steps >= 100 || !std::isfinite(zeta.re) || !std::isfinite(zeta.im))
        return GDT_PROJ_NO_CONVERGENCE;
    const double rho = std::hypot(zeta.re, zeta.im);
    if (rho < eps7) {
        return kestrum::geo::deliver_geographic(b->centre_merid, b->centre_lat, lon, lat);
    }
    const double c = 2.0 * std::atan(rho / 2.0);
    const double sin_c = std::sin(c), cos_c = std::cos(c);
    if (!b->ellipsoid) {
        return kestrum::geo::deliver_geographic(
            b->centre_merid + std::atan2(zeta.re * sin_c,
                                         rho * b->cos_phi1 * cos_c - zeta.im * b->sin_phi1 * sin_c),
            gdt_asin(cos_c * b->sin_phi1 + zeta.im * sin_c * b->cos_phi1 / rho), lon, lat);
    }
    const double chi = gdt_asin(cos_c * b->sin_chi1 + zeta.im * sin_c * b->cos_chi1 / rho);
    const double angle = M_PI_4 + chi / 2.0;
    if (!(std::fabs(std::fabs(angle) - M_PI_2) > eps10))
        return GDT_PROJ_NO_CONVERGENCE;
    const double t = std::tan(angle);
    const double e = b->eccentricity;
    double phi = chi;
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
    return kestrum::geo::deliver_geographic(
        b->centre_merid +
            std::atan2(zeta.re * sin_c, rho * b->cos_chi1 * cos_c - zeta.im * b->sin_chi1 * sin_c),
        phi, lon, lat);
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
