// Van der Grinten I ("grinten") on a sphere of the datum's radius, after Snyder, Map
// Projections: A Working Manual, chapter 29; near the central meridian and the poles the
// algebraic inverse is refined numerically.

#include "projections/grinten.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double eps10 = 1e-10;
// The equator and the central meridian: closer than this the general formulae divide by zero.
constexpr double kLine = 1e-14;
// An arccosine argument of the cubic's solution within this of +-1.
constexpr double kDoubleRoot = 1e-8;

GrintenBlock templ;

} // namespace

extern "C" {

int gdt_grinten_init(void *block, const char *) {
    auto *b = static_cast<GrintenBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    b->tolerance = b->radius / 6378388000.0;
    return GDT_PROJ_OK;
}

// The false easting is added to the northing as well; the backward removes it the same way,
// so that the pair stays consistent.
int gdt_grinten_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const GrintenBlock *>(block);
    const double a = b->radius;
    const double dlam = lon - b->centre_merid;
    double xp, yp;
    if (std::fabs(lat) <= kLine) {
        xp = a * dlam;
        yp = 0;
    } else if (std::fabs(dlam) < kLine || std::fabs(M_PI_2 - std::fabs(lat)) <= eps10) {
        const double theta = gdt_asin(std::fabs(2.0 * lat / M_PI));
        xp = 0;
        yp = M_PI * a * std::tan(theta / 2.0);
    } else {
        // Snyder's x and y, each rearranged so that no two large terms cancel: written as they
        // are printed they lose their digits near the equator (y), the central meridian (both)
        // and the edge meridians (A).
        const double adl = std::fabs(dlam);
        const double aa = (M_PI - adl) * (M_PI + adl) / (2 * M_PI * adl);
        const double sin_t = std::fabs(2.0 * lat / M_PI);
        const double cos_t = std::sqrt((1 - sin_t) * (1 + sin_t));
        const double h = std::sin(std::asin(sin_t) / 2); // cos(theta) - 1 = -2 h^2
        const double den = sin_t - 2 * h * h;
        const double g = std::fabs(den) < eps10 ? 1.0 : cos_t / den;
        const double p = g * (2.0 / sin_t - 1.0);
        const double p2 = p * p, a2 = aa * aa;
        // x = (u + sqrt(u^2 - w)) / (P^2 + A^2), from its conjugate when u < 0.
        const double u = aa * (g - p2), w = (p2 + a2) * (g * g - p2);
        const double root = std::sqrt(u * u - w);
        const double xx = u < 0 ? (g * g - p2) / (u - root) : (u + root) / (p2 + a2);
        // y = |P Q - A T| / (P^2 + A^2) with Q = A^2 + G, from its conjugate.
        const double q = a2 + g;
        const double t = std::sqrt(a2 * (p2 + 1 - 2 * g) + p2 - g * g);
        const double yy = std::fabs(a2 * (2 * g - 1) + g * g) / (p * q + aa * t);
        xp = dlam < 0 ? -M_PI * a * xx : M_PI * a * xx;
        yp = M_PI * a * yy;
    }
    if (lat < 0)
        yp = -yp;
    // More than half a turn from the central meridian the point is off the map.
    return kestrum::geo::deliver(xp + b->false_east, yp + b->false_east, x, y);
}

int gdt_grinten_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<GrintenBlock *>(block);
    const double pa = M_PI * b->radius;
    const double xx = (x - b->false_east) / pa;
    const double yy = (y - b->false_east) / pa;
    const double x2 = xx * xx, y2 = yy * yy;
    // Only the origin itself: below 1e-12 in x^2 and y^2 points up to 20 m away would be put
    // on it.
    if (x2 == 0 && y2 == 0)
        return kestrum::geo::deliver_geographic(b->centre_merid, 0, lon, lat);
    const double r2 = x2 + y2;
    // The world fills the circle of radius pi a.
    if (!(r2 <= 1.0 + 1e-10))
        return GDT_PROJ_OUTSIDE;
    // Snyder's cubic in the latitude.
    const double c1 = -std::fabs(yy) * (1.0 + r2);
    const double c2 = c1 - 2.0 * y2 + x2;
    const double c3 = -2.0 * c1 + 1.0 + 2.0 * y2 + r2 * r2;
    // With k = c2 / c3: d = y^2 / c3 + (2 k^3 - 9 c1 k / c3) / 27, a1 = (c1 - c2 k / 3) / c3.
    const double inv_c3 = 1.0 / c3, k = c2 * inv_c3;
    const double d = y2 * inv_c3 + (2.0 * k * k * k - 9.0 * c1 * k * inv_c3) * (1.0 / 27.0);
    const double a1 = (c1 - c2 * k * (1.0 / 3.0)) * inv_c3;
    const double m1 = 2.0 * std::sqrt(-a1 * (1.0 / 3.0));
    // The arccosine of the value as it is (beyond +-1 only by rounding): snapped to its ends
    // within 1e-10 it would move points by tens of metres near the edge of the map.
    const double arg = std::fmax(-1.0, std::fmin(1.0, 3.0 * d / (a1 * m1)));
    const double theta1 = std::acos(arg) * (1.0 / 3.0);
    double phi = M_PI * std::fabs(-m1 * std::cos(theta1 + M_PI / 3.0) - k * (1.0 / 3.0));
    if (yy < 0)
        phi = -phi;
    // pi (r^2 - 1 + S) / 2x with S = sqrt(1 + 2(x^2 - y^2) + r^4), as 2 pi x / (S + 1 - r^2):
    // S - (1 - r^2) = 4x^2 / (S + 1 - r^2), which keeps its digits near the central meridian.
    double lam =
        b->centre_merid + 2.0 * M_PI * xx / (std::sqrt(1.0 + 2.0 * (x2 - y2) + r2 * r2) + 1.0 - r2);
    if (!std::isfinite(lam) || !std::isfinite(phi))
        return GDT_PROJ_OUTSIDE; // off the map
    if (xx == 0) {
        // The central meridian, poles included, inverts in closed form: y = pi a tan(theta/2)
        // with sin(theta) = |2 lat / pi|.
        phi = std::copysign(M_PI_2 * std::sin(2 * std::atan(std::fabs(yy))), yy);
        return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
    }
    // Where the cubic has two nearly equal roots (next to the edge, the equator and the poles)
    // its solution keeps only half its digits: refined like the points near the central
    // meridian and the poles.
    if (std::fabs(lam - b->centre_merid) < 1e-6 || std::fabs(M_PI_2 - std::fabs(phi)) <= eps10 ||
        1 - std::fabs(arg) < kDoubleRoot) {
        // A determinant that is not clearly positive means the refinement cannot be trusted
        // (at a pole, where the map's scale has no limit): the algebraic solution stands, as it
        // does whenever the refinement gives up.
        gdt_refine_inverse_bounded(b, gdt_grinten_forward, x, y, &lam, &phi, b->tolerance, 1e-10);
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_grinten_install(void) {
    return kestrum::geo::install_sphere_projection("grinten", templ, gdt_grinten_init,
                                                   gdt_grinten_forward, gdt_grinten_backward,
                                                   GDT_PROJ_MODE_NONE);
}

} // extern "C"
