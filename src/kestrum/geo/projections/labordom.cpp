// Laborde oblique Mercator ("labordom"): the ellipsoid mapped conformally to a sphere, an oblique
// Mercator on the sphere and a cubic complex correction governed by the bearing and a Tissot
// index; the backward operation is the bounded Newton inverse.

#include "projections/labordom.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

constexpr double kEdge = 1e-10;
constexpr double kSmall = 1e-7;
constexpr double kInverseTolerance = 0.0001;

LabordeBlock templ;

bool near_right_angle(double v) {
    return std::fabs(M_PI_2 - std::fabs(v)) <= kEdge;
}

// The forward's steps undone: the cubic correction by Newton's method in the complex plane,
// the oblique Mercator of the sphere (a transverse Mercator about the sphere's meridian through
// the origin) in closed form, and the latitude on the ellipsoid from the sphere's by iteration.
// False when a step has no value.
bool undo_forward(const LabordeBlock &b, double u, double v, double *lon, double *lat) {
    // Z - C Z^3 = W with C = A' - i B'.
    double zr = u, zi = v;
    int settled = 0; // iterations that reached their tolerance
    for (int i = 0; i < 10; ++i) {
        const double z2r = zr * zr - zi * zi, z2i = 2 * zr * zi;
        const double z3r = z2r * zr - z2i * zi, z3i = z2r * zi + z2i * zr;
        const double fr = zr - (b.a3 * z3r + b.b3 * z3i) - u;
        const double fi = zi - (b.a3 * z3i - b.b3 * z3r) - v;
        const double dr = 1 - 3 * (b.a3 * z2r + b.b3 * z2i), di = -3 * (b.a3 * z2i - b.b3 * z2r);
        const double n = dr * dr + di * di;
        const double sr = (fr * dr + fi * di) / n, si = (fi * dr - fr * di) / n;
        zr -= sr;
        zi -= si;
        if (std::fabs(sr) + std::fabs(si) <= 1e-6) {
            ++settled;
            break;
        }
    }
    // The sphere's latitude ps and longitude w: D = cos(ps) sin(w) = tanh(X/R), and
    // Y/R + lat_s = ps + sin(ps) tan(I) tan(w/2) with sin(I) = D, solved for ps from the
    // transverse Mercator's inverse (which it approximates to a few centimetres) by fixed-point
    // steps, whose contraction is the small second term's slope.
    const double r = b.r;
    const double target = zi / r + b.lat_s;
    double ps = std::asin(std::sin(target) / std::cosh(zr / r));
    const double dd = std::tanh(zr / r), tan_i = dd / std::sqrt(1 - dd * dd);
    double sw = 0, cw = 1;
    for (int i = 0; i < 6; ++i) {
        sw = dd / std::cos(ps);
        cw = std::sqrt(1 - sw * sw);
        const double step = ps + std::sin(ps) * tan_i * sw / (1 + cw) - target;
        ps -= step;
        if (std::fabs(step) <= 1e-15) {
            ++settled;
            break;
        }
    }
    const double w = std::atan2(sw, cw);
    // tan(pi/4 + lat/2) ((1 - e sin lat) / (1 + e sin lat))^(e/2) = K0 base, with
    // base^kappa Ts = tan(pi/4 + ps/2).
    const double t = b.k0 * std::pow(std::tan(M_PI_4 + ps / 2) / b.tan_s, 1 / b.kappa);
    // The conformal latitude is 2 atan(t) - pi/2: its series gives the latitude to 1e-11, the
    // iteration the rest.
    const double e = b.eccentricity;
    const double chi = 2 * std::atan(t) - M_PI_2;
    double phi = chi + gdt_snyder_eqn_3_35(chi, b.conformal);
    for (int i = 0; i < 20; ++i) {
        const double es = e * std::sin(phi);
        const double next = 2 * std::atan(t * std::pow((1 + es) / (1 - es), e / 2)) - M_PI_2;
        const double step = next - phi;
        phi = next;
        // The steps shrink by e^2 each: after one of 1e-11 what is left is below 1e-13.
        if (std::fabs(step) <= 1e-11) {
            ++settled;
            break;
        }
    }
    *lon = b.origin_long + w / b.kappa;
    *lat = phi;
    return settled == 3 && std::isfinite(*lon) && std::isfinite(*lat) && std::fabs(*lat) <= M_PI_2;
}

} // namespace

extern "C" {

int gdt_labordom_init(void *block, const char *) {
    auto *b = static_cast<LabordeBlock *>(block);
    const double lat0 = b->origin_lat, alpha = b->true_bearing, k0 = b->scale_factor;
    const double e = b->eccentricity, e2 = e * e;
    // An origin on the equator or at a pole, a bearing along a meridian, a diagonal or the
    // equator, no scale or a degenerate ellipsoid leave no grid.
    if (std::fabs(lat0) <= kEdge || near_right_angle(lat0) || std::fabs(alpha) <= kEdge ||
        std::fabs(std::fabs(alpha) - M_PI) < kSmall || near_right_angle(2 * alpha) ||
        std::fabs(std::fabs(alpha) - 3 * M_PI_4) < kSmall || std::fabs(k0) < kSmall ||
        std::fabs(std::fabs(e) - 1) < kSmall)
        return GDT_PROJ_NO_CONVERGENCE;
    b->long_cut = b->origin_long - M_PI;
    const double s0 = std::sin(lat0);
    const double w = 1 - e2 * s0 * s0;
    b->n0 = b->radius / std::sqrt(w);
    b->rho_m0 = (1 - e2) * b->n0 / w;
    b->r = k0 * std::sqrt(b->n0 * b->rho_m0);
    const double c = b->tissot_ind;
    b->a3 = (1 - c * std::cos(2 * alpha)) / (12 * b->r * b->r);
    b->b3 = c * std::sin(2 * alpha) / (12 * b->r * b->r);
    b->lat_s = std::atan(std::tan(lat0) * std::sqrt(b->rho_m0 / b->n0));
    if (std::fabs(b->lat_s) <= kEdge)
        return GDT_PROJ_NO_CONVERGENCE;
    b->kappa = s0 / std::sin(b->lat_s);
    const double ss = std::sin(b->lat_s);
    b->tan_s = std::sqrt((1 + ss) / (1 - ss));
    b->k0 = std::tan(lat0 / 2 + M_PI_4) * std::pow((1 - e * s0) / (1 + e * s0), e / 2);
    if (!(std::fabs(b->k0) >= kSmall))
        return GDT_PROJ_NO_CONVERGENCE;
    b->ln_k0 = std::log(b->k0);
    gdt_snyder_init_3_5(e, b->conformal);
    return GDT_PROJ_OK;
}

int gdt_labordom_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const LabordeBlock *>(block);
    const double e = b->eccentricity;
    const double es = e * std::sin(lat);
    if (std::fabs(es + 1) < kSmall)
        return GDT_PROJ_NO_CONVERGENCE;
    const double tq = std::tan(lat / 2 + M_PI_4);
    if (tq < 0) // base < 0
        return GDT_PROJ_NO_CONVERGENCE;
    // Latitude and longitude on the sphere: base^kappa through the logarithm of base =
    // tan(lat/2 + pi/4) ((1 - e sin lat)/(1 + e sin lat))^(e/2) / K0.
    const double ln_base = std::log(tq) - e * std::atanh(es) - b->ln_k0;
    // q = tan(pi/4 + ps/2), whose sine and cosine of ps are (q^2 - 1) / (q^2 + 1) and
    // 2 q / (q^2 + 1).
    const double q = std::exp(b->kappa * ln_base) * b->tan_s;
    const double ps = 2 * (std::atan(q) - M_PI_4);
    const double sin_ps = (q - 1) * (q + 1) / (1 + q * q), cos_ps = 2 * q / (1 + q * q);
    const double w = b->kappa * (lon - b->origin_long);
    if (near_right_angle(w / 2))
        return GDT_PROJ_NO_CONVERGENCE;
    // I = asin(D): only |D| = 1 puts it within 1e-10 of a right angle.
    const double d = cos_ps * std::sin(w);
    if (!(std::fabs(d) < 1))
        return GDT_PROJ_NO_CONVERGENCE;
    const double tan_i = d / std::sqrt((1 - d) * (1 + d));
    // Oblique Mercator on the sphere, then the cubic correction Z - (A' - i B') Z^3.
    const double r = b->r;
    const double xm = r * std::atanh(d);
    const double ym = r * (ps - b->lat_s) + r * sin_ps * tan_i * std::tan(w / 2);
    const double x2 = xm * xm, y2 = ym * ym;
    const double a3 = b->a3, b3 = b->b3;
    return kestrum::geo::deliver(
        b->false_east + xm - a3 * x2 * xm + 3 * a3 * xm * y2 - 3 * b3 * x2 * ym + b3 * y2 * ym,
        b->false_north + ym + a3 * y2 * ym - 3 * a3 * x2 * ym - 3 * b3 * xm * y2 + b3 * x2 * xm, x,
        y);
}

int gdt_labordom_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const LabordeBlock *>(block);
    double elon, elat;
    // The forward's own steps undone are the answer (they reproduce the point far inside the
    // tolerance) unless the point lies off the grid; there the bounded Newton inverse takes
    // over from its first estimate.
    if (undo_forward(*b, x - b->false_east, y - b->false_north, &elon, &elat))
        return kestrum::geo::deliver_geographic(elon, elat, lon, lat);
    double phi = b->origin_lat + (y - b->false_north) / b->radius;
    double lam = b->origin_long + std::cos(phi) * (x - b->false_east) / b->radius;
    const int status =
        gdt_newton_inverse(block, gdt_labordom_forward, x, y, &lam, &phi, kInverseTolerance);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_labordom_install(void) {
    LabordeBlock &t = templ;
    gdt_proj_create("labordom", &t, sizeof(LabordeBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("origin_lat", &t.origin_lat, "d");
    gdt_proj_ins_par("origin_long", &t.origin_long, "d");
    gdt_proj_ins_par("true_bearing", &t.true_bearing, "d");
    gdt_proj_ins_par("tissot_ind", &t.tissot_ind, "d");
    return kestrum::geo::finish_projection(t, gdt_labordom_init, gdt_labordom_forward,
                                           gdt_labordom_backward,
                                           GDT_PROJ_MODE_ANY_LONGITUDE | GDT_PROJ_MODE_FLAG_2);
}

} // extern "C"
