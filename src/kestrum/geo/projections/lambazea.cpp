// Lambert azimuthal equal-area projection ("lambazea"): polar, oblique and equatorial aspects on
// the sphere and the ellipsoid, after Snyder, Map Projections: A Working Manual, chapter 24.

#include "projections/lambazea.h"
#include "angles.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

using kestrum::geo::degrees;

constexpr double kAspectLimit = 1e-7;
constexpr double kCentre = 1e-7;
constexpr int kLatitudeTerms = 6;
// A point whose denominator vanishes is moved west by a microdegree at a time.
constexpr double kNudge = degrees(1e-6);
constexpr int kMaxEvaluations = 100;

LambazeaBlock templ;

double q_of(const LambazeaBlock &b, double lat) {
    const double s = std::sin(lat);
    return gdt_snyder_eqn_3_12(s, s * s, b.eccentricity, b.e2);
}

// The sine and cosine of the arcsine of v, snapped to +-1 within 1e-10 as gdt_asin does; NaN
// beyond that.
void sin_cos_of_asin(double v, double *sin_out, double *cos_out) {
    if (std::fabs(v) > 1 && std::fabs(v) - 1 < 1e-10)
        v = v > 0 ? 1 : -1;
    *sin_out = v;
    *cos_out = std::fabs(v) <= 1 ? std::sqrt(1 - v * v) : NAN;
}

// q at the pole less q(lat), for a latitude counted towards the pole: the two are equal at the
// pole, and subtracted as they stand they would leave rounding worth decimetres there. With
// u = 1 - sin(lat) and w = 1 - e^2 sin(lat) the difference is
// u (1 + e^2 sin(lat)) / (1 - e^2 sin^2(lat)) + (1 - e^2) atanh(e u / w) / e, where no terms
// cancel.
double polar_q_gap(const LambazeaBlock &b, double lat) {
    const double h = std::sin(M_PI_4 - lat / 2);
    const double u = 2 * h * h, s = 1 - u, e = b.eccentricity;
    return u * (1 + b.e2 * s) / (1 - b.e2 * s * s) +
           (1 - b.e2) * std::atanh(e * u / (1 - b.e2 * s)) / e;
}

// The latitude of q by the iteration of the authalic latitude (Newton's method on q), from the
// series' value: its steps shrink with the square of the error, so a step below 1e-8 leaves
// the latitude within 1e-15 of the root and ends the iteration; from the series that is the
// first step. 0, or -2 without convergence in 99 steps.
int refine_from_q(double *latitude, double q, const LambazeaBlock &b, double tolerance = 1e-8) {
    const double e = b.eccentricity, e2 = b.e2;
    double phi = *latitude;
    for (int step = 1; step < 100; ++step) {
        const double s = std::sin(phi), c = std::cos(phi);
        const double w = 1 - e2 * s * s, es = e * s;
        const double d = (w * w / (2 * c)) *
                         (q / (1 - e2) - s / w + (1 / (2 * e)) * std::log((1 - es) / (1 + es)));
        phi += d;
        if (std::fabs(d) <= tolerance) {
            *latitude = phi;
            return GDT_PROJ_OK;
        }
    }
    return GDT_PROJ_NO_CONVERGENCE;
}

// Sum of c[k-1] sin(2k beta), k = 1..kLatitudeTerms, by Clenshaw's recurrence.
double sine_series(double beta, const double *c) {
    const double s = std::sin(2 * beta), k2 = 2 * std::cos(2 * beta);
    double b1 = 0, b2 = 0;
    for (int k = kLatitudeTerms - 1; k >= 0; --k) {
        const double b0 = c[k] + k2 * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    return b1 * s;
}

// The latitude as a sine series in the authalic latitude, lat = beta + sum c_k sin(2k beta), its
// coefficients taken at initialise from the exact relation sampled at 48 authalic latitudes (a
// discrete sine transform): the series of the authalic latitude to e^6 alone misses a millimetre
// or two; this one misses nothing a double can hold, and needs no iteration.
void prepare_latitude_series(LambazeaBlock *b) {
    constexpr int n = 48;
    double f[n];
    for (int j = 1; j < n; ++j) {
        const double beta = j * M_PI_2 / n;
        double phi = gdt_snyder_eqn_3_18(beta, b->authalic);
        refine_from_q(&phi, b->qp * std::sin(beta), *b, 1e-15);
        f[j] = phi - beta;
    }
    for (int k = 1; k <= kLatitudeTerms; ++k) {
        double sum = 0;
        for (int j = 1; j < n; ++j)
            sum += f[j] * std::sin(2 * k * (j * M_PI_2 / n));
        b->latitude[k - 1] = 2.0 * sum / n;
    }
}

// 1 + sin a sin p + cos a cos p cos(delta), with delta moved off a zero; false when it stays
// zero for kMaxEvaluations evaluations.
bool denominator(double sin_a, double cos_a, double sin_p, double cos_p, double *delta, double *d) {
    for (int i = 1; i < kMaxEvaluations; ++i) {
        *d = 1 + sin_a * sin_p + cos_a * cos_p * std::cos(*delta);
        if (!(std::fabs(*d) < kAspectLimit))
            return true;
        *delta -= kNudge;
    }
    return false;
}

int forward_aspect(const LambazeaBlock &b, double dlam, double lat, double *x, double *y) {
    const double r = b.radius;
    switch (b.aspect) {
    case GDT_LAMBAZEA_NORTH_SPHERE:
        *x = 2 * r * std::sin(M_PI_4 - lat / 2) * std::sin(dlam);
        *y = -2 * r * std::sin(M_PI_4 - lat / 2) * std::cos(dlam);
        return GDT_PROJ_OK;
    case GDT_LAMBAZEA_SOUTH_SPHERE:
        *x = 2 * r * std::cos(M_PI_4 - lat / 2) * std::sin(dlam);
        *y = 2 * r * std::cos(M_PI_4 - lat / 2) * std::cos(dlam);
        return GDT_PROJ_OK;
    case GDT_LAMBAZEA_OBLIQUE_SPHERE:
    case GDT_LAMBAZEA_EQUATORIAL_SPHERE: {
        double delta = dlam, d;
        if (!denominator(b.sin_lat1, b.cos_lat1, std::sin(lat), std::cos(lat), &delta, &d))
            return GDT_PROJ_NO_CONVERGENCE;
        const double k = std::sqrt(2 / d);
        *x = r * k * std::cos(lat) * std::sin(dlam);
        *y = b.aspect == GDT_LAMBAZEA_EQUATORIAL_SPHERE
                 ? r * k * std::sin(lat)
                 : r * k *
                       (b.cos_lat1 * std::sin(lat) - b.sin_lat1 * std::cos(lat) * std::cos(delta));
        return GDT_PROJ_OK;
    }
    case GDT_LAMBAZEA_POLAR_ELLIPSOID: {
        const double rho = r * std::sqrt(polar_q_gap(b, b.sign * lat));
        *x = rho * std::sin(dlam);
        *y = -b.sign * rho * std::cos(dlam);
        return GDT_PROJ_OK;
    }
    case GDT_LAMBAZEA_OBLIQUE_ELLIPSOID: {
        double sin_beta, cos_beta; // of the authalic latitude
        sin_cos_of_asin(q_of(b, lat) / b.qp, &sin_beta, &cos_beta);
        double delta = dlam, d;
        if (!denominator(b.sin_beta1, b.cos_beta1, sin_beta, cos_beta, &delta, &d))
            return GDT_PROJ_NO_CONVERGENCE;
        const double bb = b.rq * std::sqrt(2 / d);
        *x = bb * b.d * cos_beta * std::sin(delta);
        *y = (bb / b.d) * (b.cos_beta1 * sin_beta - b.sin_beta1 * cos_beta * std::cos(delta));
        return GDT_PROJ_OK;
    }
    default: {
        double sin_beta, cos_beta;
        sin_cos_of_asin(q_of(b, lat) / b.qp, &sin_beta, &cos_beta);
        const double k = std::sqrt(2 / (1 + cos_beta * std::cos(dlam)));
        *x = r * k * cos_beta * std::sin(dlam);
        *y = (b.rq * b.rq / r) * k * sin_beta;
        return GDT_PROJ_OK;
    }
    }
}

} // namespace

extern "C" {

int gdt_lambazea_init(void *block, const char *) {
    auto *b = static_cast<LambazeaBlock *>(block);
    const double e = b->eccentricity, a = b->radius, lat1 = b->centre_lat;
    b->long_cut = gdt_normal_pi(b->centre_merid + M_PI);
    b->e2 = e * e;
    b->sin_lat1 = std::sin(lat1);
    b->sin2_lat1 = b->sin_lat1 * b->sin_lat1;
    b->cos_lat1 = std::cos(lat1);
    b->sign = lat1 >= 0 ? 1 : -1;
    if (e >= kAspectLimit) {
        if (std::fabs(std::fabs(lat1) - M_PI_2) < kAspectLimit)
            b->aspect = GDT_LAMBAZEA_POLAR_ELLIPSOID;
        else if (std::fabs(lat1) >= kAspectLimit)
            b->aspect = GDT_LAMBAZEA_OBLIQUE_ELLIPSOID;
        else
            b->aspect = GDT_LAMBAZEA_EQUATORIAL_ELLIPSOID;
        b->qp = 1 - (1 - b->e2) / (2 * e) * std::log((1 - e) / (1 + e));
        b->sin_beta1 = q_of(*b, lat1) / q_of(*b, M_PI_2);
        b->cos_beta1 = std::cos(std::asin(b->sin_beta1));
        b->rq = a * std::sqrt(q_of(*b, M_PI_2) / 2);
        b->d = a * (b->cos_lat1 / std::sqrt(1 - b->e2 * b->sin2_lat1)) / (b->rq * b->cos_beta1);
        gdt_snyder_init_3_18(e, b->authalic);
        prepare_latitude_series(b);
    } else if (std::fabs(lat1 - M_PI_2) < kAspectLimit) {
        b->aspect = GDT_LAMBAZEA_NORTH_SPHERE;
    } else if (std::fabs(lat1 + M_PI_2) < kAspectLimit) {
        b->aspect = GDT_LAMBAZEA_SOUTH_SPHERE;
    } else if (std::fabs(lat1) >= kAspectLimit) {
        b->aspect = GDT_LAMBAZEA_OBLIQUE_SPHERE;
    } else {
        b->aspect = GDT_LAMBAZEA_EQUATORIAL_SPHERE;
    }
    return GDT_PROJ_OK;
}

int gdt_lambazea_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const LambazeaBlock *>(block);
    if (std::fabs(lat + b->centre_lat) < kAspectLimit &&
        std::fabs(std::fabs(b->centre_merid - lon) - M_PI) < kAspectLimit) {
        // The antipode of the origin has no single image: a point off the map at 2a.
        const int delivered = kestrum::geo::deliver(b->false_east + 2 * b->radius,
                                                    b->false_north + 2 * b->radius, x, y);
        return delivered != GDT_PROJ_OK ? delivered : GDT_PROJ_ANTIPODE_AREA;
    }
    double xp = 0, yp = 0;
    const int status = forward_aspect(*b, lon - b->centre_merid, lat, &xp, &yp);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver(b->false_east + xp, b->false_north + yp, x, y);
}

int gdt_lambazea_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const LambazeaBlock *>(block);
    const double xx = x - b->false_east, yy = y - b->false_north;
    const double lam0 = b->centre_merid;
    double lam, phi;
    switch (b->aspect) {
    case GDT_LAMBAZEA_NORTH_SPHERE:
    case GDT_LAMBAZEA_SOUTH_SPHERE:
    case GDT_LAMBAZEA_OBLIQUE_SPHERE:
    case GDT_LAMBAZEA_EQUATORIAL_SPHERE: {
        const double rho = std::hypot(xx, yy);
        if (rho <= kCentre)
            return kestrum::geo::deliver(lam0, b->centre_lat, lon, lat);
        const double c = 2 * gdt_asin(rho / (2 * b->radius));
        if (b->aspect == GDT_LAMBAZEA_NORTH_SPHERE || b->aspect == GDT_LAMBAZEA_SOUTH_SPHERE) {
            // The distance from the pole is the colatitude itself.
            phi = b->sign * (M_PI_2 - c);
            lam = gdt_normal_pi(lam0 + std::atan2(xx, -b->sign * yy));
            break;
        }
        const double sc = std::sin(c) / rho;
        double dlam;
        kestrum::geo::point_from_origin(std::cos(c), xx * sc, yy * sc, b->sin_lat1, b->cos_lat1,
                                        &dlam, &phi);
        lam = gdt_normal_pi(lam0 + dlam);
        break;
    }
    case GDT_LAMBAZEA_POLAR_ELLIPSOID: {
        const double rho = std::hypot(xx, yy);
        // beta = asin(1 - rho^2 / (a^2 qp)), from its distance to the pole so that points near
        // the pole keep their digits.
        const double beta =
            b->sign * (M_PI_2 - 2 * std::asin(rho / (b->radius * std::sqrt(2 * b->qp))));
        phi = beta + sine_series(beta, b->latitude);
        lam = lam0 + std::atan2(xx, -b->sign * yy);
        break;
    }
    default: {
        // On the authalic sphere the point lies at (x/D, D y) of the plane: its authalic
        // latitude and longitude by the arctangents of point_from_origin, which keep their
        // digits next to the poles, where the arcsine of sin(beta) and a test of q against its
        // value at the pole would put points kilometres away on the pole.
        const double u = xx / b->d, v = b->d * yy;
        const double rho = std::hypot(u, v);
        // c = 2 asin(rho / 2Rq), through its half angle's sine and cosine.
        double sin_half, cos_half;
        sin_cos_of_asin(rho / (2 * b->rq), &sin_half, &cos_half);
        const double sin_c = 2 * sin_half * cos_half, cos_c = 1 - 2 * sin_half * sin_half;
        double beta, dlam;
        if (rho >= kCentre) {
            kestrum::geo::point_from_origin(cos_c, u * sin_c / rho, v * sin_c / rho, b->sin_beta1,
                                            b->cos_beta1, &dlam, &beta);
        } else {
            beta = std::asin(b->sin_beta1);
            dlam = 0;
        }
        lam = lam0 + dlam;
        phi = beta + sine_series(beta, b->latitude);
        break;
    }
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_lambazea_install(void) {
    LambazeaBlock &t = templ;
    gdt_proj_create("lambazea", &t, sizeof(LambazeaBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_lambazea_init, gdt_lambazea_forward,
                                           gdt_lambazea_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
