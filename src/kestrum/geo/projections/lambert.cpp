// Lambert conformal conic in series form ("lambert1", "lambert2"): the meridian arc from the
// equator as a series in the third flattening, the radius of the cone as a power series in the
// arc from the central parallel; the backward operation is the bounded Newton inverse.

#include "projections/lambert.h"
#include "angles.h"
#include "projections/registration.h"
#include "series_terms.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

using kestrum::geo::degrees;

constexpr double kPoleSlack = 1e-12;
constexpr double kOneSecond = degrees(1.0 / 3600);
constexpr double kFlat = 1e-12;

LambertBlock templ;

double m_of(double lat, double e2) {
    const double s = std::sin(lat);
    return std::cos(lat) / std::sqrt(1 - e2 * s * s);
}

double t_of(double lat, double e) {
    const double es = e * std::sin(lat);
    return std::tan(M_PI_4 - lat / 2) * std::pow((1 + es) / (1 - es), e / 2);
}

// The forward operation without the pole check: the backward operation's iteration may try
// latitudes beyond the poles on its way to the solution.
int forward_unbounded(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const LambertBlock *>(block);
    const double dlam = gdt_normal_pi(lon - b->centre_merid);
    const double m = gdt_eqn_mm(gdt_eqn_s(lat, b) - b->s0, b->k0, b->l);
    double xp, gamma;
    if (std::fabs(b->lat0) <= kFlat) {
        xp = b->radius * b->k0 * dlam;
        gamma = 0;
    } else {
        gamma = std::sin(std::fabs(b->centre_lat)) * dlam;
        if (b->lat0 < 0)
            gamma = -gamma;
        xp = (b->rho0 - m) * std::sin(gamma);
    }
    return kestrum::geo::deliver(b->false_east + xp, b->false_north + m + xp * std::tan(gamma / 2),
                                 x, y);
}

// The first estimate of the backward operation: the forward's own series inverted. With
// R = rho0 - M, the easting is R sin(gamma) and rho0 less the northing R cos(gamma), so that
// gamma and M follow at once; the arc from M and the latitude from the arc by Newton's method.
// The bounded Newton inverse then starts at the answer (or, off the map, near it).
void estimate(const LambertBlock &b, double xp, double yp, double *lon, double *lat) {
    const double ak0 = b.radius * b.k0;
    double m, dlam;
    if (std::fabs(b.lat0) <= kFlat) {
        m = yp;
        dlam = xp / ak0;
    } else {
        const double sigma = b.lat0 < 0 ? -1 : 1;
        const double gamma = std::atan2(sigma * xp, sigma * (b.rho0 - yp));
        m = b.rho0 - sigma * std::hypot(xp, b.rho0 - yp);
        dlam = sigma * gamma / std::sin(std::fabs(b.centre_lat));
    }
    // The arc difference s of M = k (s + L1 s^3 + L2 s^4 + L3 s^5 + L4 s^6).
    // Newton's steps shrink with the square of the error: after a step of a millimetre, or of
    // 1e-8 in the latitude, what is left is far below the inverse's tolerance.
    const double *l = b.l;
    double s = m / b.k0;
    for (int i = 0; i < 8; ++i) {
        const double s2 = s * s;
        const double f = b.k0 * (s + s2 * s * (l[0] + s * (l[1] + s * (l[2] + s * l[3])))) - m;
        const double df =
            b.k0 * (1 + s2 * (3 * l[0] + s * (4 * l[1] + s * (5 * l[2] + 6 * s * l[3]))));
        const double step = f / df;
        s -= step;
        if (std::fabs(step) <= 1e-3)
            break;
    }
    // The latitude of the arc S0 + s: from the rectifying latitude by the footpoint series,
    // then Newton's steps with the meridian's radius of curvature as the slope.
    const double target = b.s0 + s, e2 = b.eccentricity * b.eccentricity;
    const double mu = target / (b.r0 * 180 / M_PI);
    double phi = mu + gdt_snyder_eqn_3_35(mu, b.footpoint);
    for (int i = 0; i < 8; ++i) {
        const double sp = std::sin(phi), w = 1 - e2 * sp * sp;
        const double step =
            (gdt_eqn_s(phi, &b) - target) * w * std::sqrt(w) / (b.radius * (1 - e2));
        phi -= step;
        if (std::fabs(step) <= 1e-8)
            break;
    }
    *lon = b.centre_merid + dlam;
    *lat = phi;
}

} // namespace

extern "C" {

int gdt_calc_zphi(LambertBlock *b, double e2) {
    const double p1 = b->first_paral, p2 = b->second_paral;
    if (std::fabs(p1) >= M_PI_2 || std::fabs(p2) >= M_PI_2)
        return GDT_PROJ_OUTSIDE;
    if (std::fabs(p2) < kFlat) {
        b->lat0 = b->centre_lat;
        b->k0 = b->scale_factor;
    } else if (std::fabs(std::fabs(p2) - std::fabs(p1)) <= kOneSecond) {
        b->lat0 = (p1 + p2) / 2;
        b->k0 = b->scale_factor;
    } else {
        const double e = std::sqrt(e2), a = b->radius;
        const double big = std::fabs(p1) > std::fabs(p2) ? p1 : p2;
        const double small = big == p1 ? p2 : p1;
        const double n = (std::log(a * m_of(big, e2)) - std::log(a * m_of(small, e2))) /
                         (std::log(t_of(big, e)) - std::log(t_of(small, e)));
        b->lat0 = std::asin(n);
        b->k0 = (m_of(big, e2) * std::pow(t_of(b->lat0, e), n)) /
                (m_of(b->lat0, e2) * std::pow(t_of(big, e), n));
    }
    const double lat0 = b->lat0;
    b->n = std::sin(lat0);
    b->sin2_lat0 = b->n * b->n;
    b->cos_lat0 = std::cos(lat0);
    b->cos2_lat0 = b->cos_lat0 * b->cos_lat0;
    b->tan_lat0 = std::tan(lat0);
    b->tan2_lat0 = b->tan_lat0 * b->tan_lat0;
    return GDT_PROJ_OK;
}

int gdt_lambert_equation_mult(LambertBlock *b, double e2) {
    const double a = b->radius;
    const double root = std::sqrt(1 - e2);
    const double h = std::sqrt(e2) <= kFlat ? 0 : (1 - root) / (1 + root);
    const double h2 = h * h, h3 = h2 * h, h4 = h3 * h, h5 = h4 * h;
    b->r0 = a * ((1 - h) + 5.0 / 4 * (h2 - h3) + 81.0 / 64 * (h4 - h5)) * M_PI / 180;
    const double u2 = -3.0 / 2 * a * (h - h2 + 7.0 / 8 * (h3 - h4) + 55.0 / 64 * h5);
    const double u4 = 15.0 / 16 * a * (h2 - h3 + 3.0 / 4 * (h4 - h5));
    const double u6 = -35.0 / 48 * a * (h3 - h4 + 11.0 / 16 * h5);
    gdt_proj_factors_35(u2, u4, u6, 0, b->arc);
    const double w = 1 - e2 * b->sin2_lat0;
    const double n0 = a / std::sqrt(w);
    const double r0n0 = (1 - e2) * a * a / (w * w);
    b->l[0] = 1 / (6 * r0n0);
    b->l[1] = (1 - 4 * e2 * b->cos2_lat0 / (1 - e2)) * b->tan_lat0 / (24 * r0n0 * n0);
    b->l[2] = (5 + 3 * b->tan2_lat0) / (120 * r0n0 * n0 * n0);
    b->l[3] = b->tan_lat0 * (7 + 4 * b->tan2_lat0) / (240 * r0n0 * n0 * n0 * n0);
    return GDT_PROJ_OK;
}

double gdt_eqn_s(double lat, const LambertBlock *b) {
    const double p = std::fabs(lat);
    const double s = b->r0 * p * 180 / M_PI + gdt_snyder_eqn_3_35(p, b->arc);
    return lat < 0 ? -s : s;
}

double gdt_eqn_mm(double s, double k, const double *l) {
    const double s2 = s * s, s3 = s2 * s;
    return k * (s + l[0] * s3 + l[1] * s3 * s + l[2] * s3 * s2 + l[3] * s3 * s3);
}

void gdt_eqn_s_terms(double lat, const LambertBlock *b, double *terms) {
    const double p = std::fabs(lat);
    gdt_snyder_eqn_3_35_terms(p, b->arc, terms);
    terms[4] = b->r0 * p * 180 / M_PI;
}

double gdt_eqn_s_diff(double lat, const LambertBlock *b, const double *terms) {
    double now[5];
    gdt_eqn_s_terms(lat, b, now);
    return kestrum::geo::term_differences(now, terms, 5);
}

void gdt_eqn_mm_terms(double s, double k, const double *l, double *terms) {
    const double s3 = s * s * s;
    terms[0] = k * l[0] * s3;
    terms[1] = k * l[1] * s3 * s;
    terms[2] = k * l[2] * s3 * s * s;
    terms[3] = k * l[3] * s3 * s3;
    terms[4] = k * s;
}

double gdt_eqn_mm_diff(double s, double k, const double *l, const double *terms) {
    double now[5];
    gdt_eqn_mm_terms(s, k, l, now);
    return kestrum::geo::term_differences(now, terms, 5);
}

int gdt_lambert_init(void *block, const char *) {
    auto *b = static_cast<LambertBlock *>(block);
    const double e2 = b->eccentricity * b->eccentricity;
    b->long_cut = b->centre_merid - M_PI;
    b->tolerance = b->radius / 6.378388e10;
    const int status = gdt_calc_zphi(b, e2);
    if (status != GDT_PROJ_OK)
        return status;
    gdt_lambert_equation_mult(b, e2);
    const double n0 = b->radius / std::sqrt(1 - e2 * b->sin2_lat0);
    b->rho0 = std::fabs(b->lat0) > kFlat ? b->k0 * n0 / b->tan_lat0 : 0;
    b->s0 = gdt_eqn_s(b->lat0, b);
    gdt_snyder_init_3_26(b->eccentricity, b->footpoint);
    return GDT_PROJ_OK;
}

// "lambert1" registers no standard parallels: its record holds them as zero.
int gdt_lambert1_init(void *block, const char *usgs_text) {
    auto *b = static_cast<LambertBlock *>(block);
    b->first_paral = 0;
    b->second_paral = 0;
    return gdt_lambert_init(block, usgs_text);
}

int gdt_lambert_forward(void *block, double lon, double lat, double *x, double *y) {
    if (std::fabs(lat) > M_PI_2 + kPoleSlack)
        return GDT_PROJ_OUTSIDE;
    return forward_unbounded(block, lon, lat, x, y);
}

int gdt_lambert_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const LambertBlock *>(block);
    double lam, phi, ex, ey;
    estimate(*b, x - b->false_east, y - b->false_north, &lam, &phi);
    // The estimate is the answer unless the point lies off the map; else the bounded Newton
    // inverse takes over.
    if (forward_unbounded(const_cast<LambertBlock *>(b), lam, phi, &ex, &ey) == GDT_PROJ_OK &&
        std::fabs(x - ex) + std::fabs(y - ey) <= b->tolerance)
        return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
    const int status = gdt_newton_inverse(const_cast<LambertBlock *>(b), forward_unbounded, x, y,
                                          &lam, &phi, b->tolerance);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_lambert1_install(void) {
    LambertBlock &t = templ;
    gdt_proj_create("lambert1", &t, sizeof(LambertBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_lambert1_init, gdt_lambert_forward,
                                           gdt_lambert_backward, GDT_PROJ_MODE_NONE);
}

int gdt_lambert2_install(void) {
    LambertBlock &t = templ;
    gdt_proj_create("lambert2", &t, sizeof(LambertBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    gdt_proj_ins_par("first_paral", &t.first_paral, "d");
    gdt_proj_ins_par("second_paral", &t.second_paral, "d");
    return kestrum::geo::finish_projection(t, gdt_lambert_init, gdt_lambert_forward,
                                           gdt_lambert_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
