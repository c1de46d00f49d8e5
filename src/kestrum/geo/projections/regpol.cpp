// Regular (American) polyconic ("regpol") on the ellipsoid, with a scale factor and a false
// origin, after Snyder, Map Projections: A Working Manual, chapter 18.

#include "projections/regpol.h"
#include "projections/registration.h"

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double tolerance = 1e-12;
constexpr double near_pole = 1.5707963267938965; // pi/2 - 1e-12
// Latitudes closer to the equator than this (a micrometre) are on it.
constexpr double kEquator = 1e-13;

RegpolBlock templ;

// Brings a latitude that overshot a pole back into [-pi/2, pi/2].
double reflect(double phi) {
    if (phi > M_PI_2)
        return M_PI - phi;
    if (phi < -M_PI_2)
        return -M_PI - phi;
    return phi;
}

} // namespace

extern "C" {

void gdt_snyder_init_18_17(double e, double *coeffs) {
    const double e2 = e * e, e4 = e2 * e2, e6 = e4 * e2;
    gdt_proj_factors_39(1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0,
                        -2.0 * (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0),
                        4.0 * (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0), -6.0 * (35.0 * e6 / 3072.0),
                        0.0, coeffs);
}

double gdt_snyder_eqn_18_17(double phi, const double *coeffs) {
    return gdt_snyder_eqn_3_39(phi, coeffs);
}

int gdt_regpol_init(void *block, const char *) {
    auto *b = static_cast<RegpolBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    b->e2 = b->eccentricity * b->eccentricity;
    gdt_snyder_init_3_21(b->eccentricity, b->radius, b->meridian);
    b->m0 = gdt_snyder_eqn_3_21(b->centre_lat, b->meridian);
    gdt_snyder_init_18_17(b->eccentricity, b->mprime);
    // The backward divides by k0 and by a.
    if (!(std::fabs(b->scale_factor * b->radius) > 0) || !std::isfinite(b->m0))
        return GDT_PROJ_NO_CONVERGENCE;
    return GDT_PROJ_OK;
}

int gdt_regpol_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const RegpolBlock *>(block);
    const double a = b->radius;
    const double dlam = gdt_normal_pi(lon - b->centre_merid);
    double xp, yp;
    // Down to a micrometre from the equator the general formulae hold (with 1 - cos E as
    // 2 sin^2(E/2), which keeps its digits); on the equator itself N cot(lat) has no value.
    if (std::fabs(lat) >= kEquator) {
        const double s = std::sin(lat), co = std::cos(lat);
        const double n_cot = a / std::sqrt(1.0 - b->e2 * s * s) * (co / s);
        // sin E and 1 - cos E = 2 sin^2(E/2) from the half angle; M from sin 2lat, cos 2lat.
        const double e = dlam * s, h = std::sin(e / 2), hc = std::cos(e / 2);
        const double s2 = 2 * s * co, c2 = (co - s) * (co + s);
        const double *m = b->meridian;
        xp = n_cot * 2 * h * hc;
        yp = s2 * (m[0] + c2 * (m[1] + c2 * (m[2] + c2 * m[3]))) + lat * m[4] - b->m0 +
             n_cot * 2 * h * h;
    } else {
        xp = a * dlam;
        yp = -b->m0;
    }
    return kestrum::geo::deliver(b->false_east + b->scale_factor * xp,
                                 b->false_north + b->scale_factor * yp, x, y);
}

int gdt_regpol_back_sphere(RegpolBlock *b, double x, double y, double *lon, double *lat) {
    const double a = b->radius;
    const double aa = b->centre_lat + y / a;
    const double bb = x * x / (a * a) + aa * aa;
    double phi = aa;
    for (int i = 0; i < 100; ++i) {
        const double t = std::tan(phi);
        const double next = phi - (aa * (phi * t + 1.0) - phi - 0.5 * (phi * phi + bb) * t) /
                                      ((phi - aa) / t - 1.0);
        if (std::fabs(std::fabs(phi) - std::fabs(next)) <= tolerance)
            break;
        phi = next;
    }
    const double lam = std::asin(x * std::tan(phi) / a) / std::sin(phi) + b->centre_merid;
    // Off the map the arcsine has no value.
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_regpol_back_ellipse(RegpolBlock *b, double x, double y, double *lon, double *lat) {
    const double a = b->radius;
    const double e2 = b->e2;
    const double aa = (b->m0 + y) / a;
    const double bb = x * x / (a * a) + aa * aa;
    double phi = reflect(aa);
    double c = 0, s = 0, ma = 0; // C, sin phi and M / a at the last latitude
    bool nudged_before = false;
    bool converged = false;
    int i = 0;
    while (true) {
        const bool nudge =
            std::fabs(std::fabs(phi) - M_PI_2) < tolerance || std::fabs(phi) < tolerance;
        if (nudge) {
            if (nudged_before)
                return GDT_PROJ_NO_CONVERGENCE;
            phi = phi < 0 ? -near_pole : near_pole;
        }
        nudged_before = nudge;
        // The series of M and M' in sin 2phi and cos 2phi, all from sin phi and cos phi.
        s = std::sin(phi);
        const double co = std::cos(phi);
        c = std::sqrt(1.0 - e2 * s * s) * (s / co);
        const double s2 = 2 * s * co, c2 = (co - s) * (co + s);
        const double *m = b->meridian, *mq = b->mprime;
        ma = (s2 * (m[0] + c2 * (m[1] + c2 * (m[2] + c2 * m[3]))) + phi * m[4]) / a;
        const double mp = mq[0] + c2 * (mq[1] + c2 * (mq[2] + c2 * (mq[3] + c2 * mq[4])));
        double next = phi - (aa * (c * ma + 1.0) - ma - 0.5 * (ma * ma + bb) * c) /
                                (e2 * s2 * (ma * ma + bb - 2.0 * aa * ma) / (4.0 * c) +
                                 (aa - ma) * (c * mp - 2.0 / s2) - mp);
        if (i == 0 && std::fabs(next - aa) > std::fabs(aa))
            next = -next;
        next = reflect(next);
        ++i;
        if (std::fabs(std::fabs(phi) - std::fabs(next)) <= tolerance) {
            converged = true;
            break;
        }
        if (i >= 100)
            break;
        phi = next;
    }
    if (!converged || phi > M_PI_2)
        return GDT_PROJ_NO_CONVERGENCE;
    // sin E = C x / a, E being the longitude from the central meridian times sin phi.
    const double sin_e = c * x / a;
    const double dlam = std::asin(sin_e) / s;
    const double lam = dlam + b->centre_merid;
    // The series can settle on a latitude that is no solution: check it against the forward.
    // With the longitude within half a turn of the central meridian the forward's easting is
    // the given one and its northing M + N cot(phi) (1 - cos E), N cot(phi) being a / C: from
    // what the iteration has (1 - cos E as sin^2 E / (1 + cos E), which keeps its digits).
    // Elsewhere the forward itself says.
    if (std::fabs(dlam) <= M_PI && std::fabs(phi) >= kEquator) {
        const double versine = sin_e * sin_e / (1 + std::sqrt(1 - sin_e * sin_e));
        const double fy = ma * a - b->m0 + a / c * versine;
        if (!(std::fabs(b->scale_factor * (fy - y)) <= 1e-4))
            return GDT_PROJ_OUTSIDE;
        return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
    }
    double fx, fy;
    gdt_regpol_forward(b, lam, phi, &fx, &fy);
    const double tx = b->false_east + b->scale_factor * x;
    const double ty = b->false_north + b->scale_factor * y;
    if (!(std::fabs(fx - tx) <= 1e-4 && std::fabs(fy - ty) <= 1e-4))
        return GDT_PROJ_OUTSIDE;
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_regpol_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<RegpolBlock *>(block);
    const double a = b->radius;
    const double xp = (x - b->false_east) / b->scale_factor;
    const double yp = (y - b->false_north) / b->scale_factor;
    if (std::fabs(b->eccentricity) > 1e-12) {
        if (std::fabs(yp + b->m0) < 1e-12) {
            return kestrum::geo::deliver_geographic(xp / a + b->centre_merid, 0, lon, lat);
        }
        return gdt_regpol_back_ellipse(b, xp, yp, lon, lat);
    }
    if (std::fabs(b->centre_lat * a + yp) < 1e-12) {
        return kestrum::geo::deliver_geographic(xp / a + b->centre_merid, 0, lon, lat);
    }
    return gdt_regpol_back_sphere(b, xp, yp, lon, lat);
}

int gdt_regpol_install(void) {
    RegpolBlock &t = templ;
    gdt_proj_create("regpol", &t, sizeof(RegpolBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_regpol_init, gdt_regpol_forward,
                                           gdt_regpol_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
