// Rectified skew orthomorphic grid of Borneo ("borneo"): a Hotine oblique Mercator with a fixed
// centre and skew whose only parameter is its scale factor; no false origin.

#include "projections/borneo.h"
#include "angles.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

using kestrum::geo::degrees;

// Converts between longitude and latitude and a grid turned by a fixed skew, going through the
// isometric latitude q. Init ties the constants b, a1 and ln_e to the centre latitude, and forward
// and backward then share them unchanged. Forward forms skew coordinates u and v and rotates them
// into x and y; backward undoes the rotation, recovers an isometric latitude h in closed form and
// solves for the latitude numerically. The isometric helper serves all three and supplies the
// domain check.
constexpr double kLat0 = degrees(4);
constexpr double kLon0 = degrees(109.68552);
// The skew of the centre line and of the rectification: sin and cos of 53.130102354 degrees.
constexpr double kSin = 0.8;
constexpr double kCos = 0.6;
constexpr double kSmall = 1e-7;
constexpr double kIsometricTolerance = 1e-12;
constexpr int kMaxSteps = 100;

BorneoBlock templ;

} // namespace

extern "C" {

// Reads only the eccentricity from the record, which lets init call it before the derived fields
// exist. The negated tests also catch NaN, and on failure *q is left untouched. A latitude of
// exactly -M_PI_2 gives t = 0 and fails; at +M_PI_2 rounding keeps the tangent finite and q comes
// out near 37.
int gdt_borneo_isometric(const BorneoBlock *b, double lat, double *q) {
    const double t = std::tan(M_PI_4 + lat / 2);
    const double es = b->eccentricity * std::sin(lat);
    const double ratio = (1 + es) / (1 - es);
    if (!(t > 0) || !(ratio > 0))
        return GDT_PROJ_NO_CONVERGENCE;
    *q = std::log(t) - b->eccentricity / 2 * std::log(ratio);
    return GDT_PROJ_OK;
}

int gdt_borneo_init(void *block, const char *) {
    auto *b = static_cast<BorneoBlock *>(block);
    const double e = b->eccentricity, e2 = e * e, a = b->radius;
    b->lon0 = kLon0;
    double q0 = 0;
    const int status = gdt_borneo_isometric(b, kLat0, &q0);
    if (status != GDT_PROJ_OK)
        return status;
    b->long_cut = kLon0 - M_PI;
    const double s0 = std::sin(kLat0), c0 = std::cos(kLat0);
    b->b = std::sqrt(1 + e2 * c0 * c0 * c0 * c0 / (1 - e2));
    b->a1 = a * b->b * std::sqrt(1 - e2) / (1 - e2 * s0 * s0);
    const double d = b->a1 / (c0 * a / std::sqrt(1 - e2 * s0 * s0));
    // Chosen so that l in forward equals acosh(d) at the centre latitude. On a sphere b is 1 and d
    // is 1 / cos(lat), whose acosh is q0 itself, so ln_e is 0.
    b->ln_e = gdt_acosh(d) - b->b * q0;
    // The scale factor enters only here, so a1 stays unscaled; the factor must not be 0. Forward
    // divides by this value to get lengths, backward multiplies by it to get angles.
    b->b_over_a = b->b / (b->a1 * b->scale_factor);
    gdt_snyder_init_3_5(b->eccentricity, b->conformal);
    return GDT_PROJ_OK;
}

int gdt_borneo_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const BorneoBlock *>(block);
    double q = 0;
    const int status = gdt_borneo_isometric(b, lat, &q);
    if (status != GDT_PROJ_OK)
        return status;
    const double w = b->b * (lon - b->lon0);
    const double l = b->b * q + b->ln_e;
    const double s = std::sinh(l), t = std::cosh(l);
    if (std::fabs(t) < kSmall || std::fabs(std::cos(w)) < kSmall)
        return GDT_PROJ_NO_CONVERGENCE;
    const double u_ratio = (kCos * std::sin(w) - kSin * s) / t;
    // atanh is finite only strictly inside -1 to 1; the negated form refuses NaN as well.
    if (!(u_ratio * u_ratio < 1))
        return GDT_PROJ_NO_CONVERGENCE;
    const double u = std::atan2(kSin * std::sin(w) + kCos * s, std::cos(w)) / b->b_over_a;
    const double v = gdt_atanh(u_ratio) / b->b_over_a;
    return kestrum::geo::deliver(kSin * u + kCos * v, kCos * u - kSin * v, x, y);
}

int gdt_borneo_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const BorneoBlock *>(block);
    // The rotation is its own inverse, so the same coefficients serve both ways: u = 10, v = 0
    // gives x = 8, y = 6, and back 6.4 + 3.6 = 10 and 4.8 - 4.8 = 0.
    const double up = (kSin * x + kCos * y) * b->b_over_a;
    const double vp = (kCos * x - kSin * y) * b->b_over_a;
    const double sh = std::sinh(vp), ch = std::cosh(vp), su = std::sin(up), cu = std::cos(up);
    if (std::fabs(ch) < kSmall)
        return GDT_PROJ_NO_CONVERGENCE;
    const double u_ratio = (kCos * su - kSin * sh) / ch;
    if (!(u_ratio * u_ratio < 1))
        return GDT_PROJ_NO_CONVERGENCE;
    const double h = (gdt_atanh(u_ratio) - b->ln_e) / b->b;
    if (std::fabs(cu) < kSmall)
        return GDT_PROJ_NO_CONVERGENCE;
    double lam = b->lon0 + std::atan2(kSin * su + kCos * sh, cu) / b->b;
    const double top = b->lon0 + M_PI, bottom = b->lon0 - M_PI;
    if (lam > top)
        lam -= std::ceil((lam - top) / (2 * M_PI)) * 2 * M_PI;
    else if (lam < bottom)
        lam += std::ceil((bottom - lam) / (2 * M_PI)) * 2 * M_PI;
    // The latitude whose isometric latitude is h: the conformal latitude of h through its
    // series gives it to 1e-11, which one Newton step on q confirms; failing that, by the
    // secant method.
    {
        const double chi = 2 * std::atan(std::exp(h)) - M_PI_2;
        double phi = chi + gdt_snyder_eqn_3_35(chi, b->conformal), q;
        // The first pass tests the series value and corrects it if needed, the second tests the
        // corrected value. If neither passes, this phi is dropped and the secant search starts
        // afresh from h.
        for (int step = 0; step < 2; ++step) {
            if (gdt_borneo_isometric(b, phi, &q) != GDT_PROJ_OK)
                break;
            if (std::fabs(q - h) < kIsometricTolerance)
                return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
            const double sp = std::sin(phi), e2 = b->eccentricity * b->eccentricity;
            // Divides the error by the slope dq/dphi = (1 - e2) / ((1 - e2 sin^2 phi) cos phi).
            phi -= (q - h) * (1 - e2 * sp * sp) * std::cos(phi) / (1 - e2);
        }
    }
    // Here h itself serves as a first latitude in radians, so it must lie in the domain of the
    // isometric function or that function's status is returned.
    double pa = 0.9995 * h, pb = 1.0005 * h, phi = h, qa, qb, q;
    int status = gdt_borneo_isometric(b, pa, &qa);
    if (status == GDT_PROJ_OK)
        status = gdt_borneo_isometric(b, pb, &qb);
    if (status == GDT_PROJ_OK)
        status = gdt_borneo_isometric(b, phi, &q);
    if (status != GDT_PROJ_OK)
        return status;
    for (int step = 1; !(std::fabs(q - h) < kIsometricTolerance); ++step) {
        if (std::fabs(qa - phi) >= std::fabs(qb - phi)) {
            pa = phi;
            qa = q;
        } else {
            pb = phi;
            qb = q;
        }
        // Where the straight line through (pa, qa) and (pb, qb) reaches h. If qa equals qb the
        // result is not finite, and the isometric call below refuses it.
        phi = pa + (pb - pa) * (h - qa) / (qb - qa);
        if (step >= kMaxSteps)
            return GDT_PROJ_NO_CONVERGENCE;
        status = gdt_borneo_isometric(b, phi, &q);
        if (status != GDT_PROJ_OK)
            return status;
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_borneo_install(void) {
    BorneoBlock &t = templ;
    gdt_proj_create("borneo", &t, sizeof(BorneoBlock));
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    return kestrum::geo::finish_projection(t, gdt_borneo_init, gdt_borneo_forward,
                                           gdt_borneo_backward, GDT_PROJ_MODE_ANY_LONGITUDE);
}

} // extern "C"
