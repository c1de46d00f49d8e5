// Mollweide ("mollweid") on a sphere of the datum's radius, after Snyder, Map Projections: A
// Working Manual, chapter 31.

#include "projections/mollweid.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

// Latitudes at least this far from the equator are solved near the pole (60 degrees).
constexpr double polar_cap = M_PI / 3.0;

MollweidBlock templ;

// eps - sin(eps) for 0 <= eps <= pi/2 from its series, to full relative precision: the
// difference of the two loses it for small eps.
double eps_minus_sin(double eps) {
    const double e2 = eps * eps;
    double sum = 1.0;
    for (int k = 11; k >= 2; --k)
        sum = 1.0 - e2 / ((2.0 * k) * (2.0 * k + 1.0)) * sum;
    return eps * e2 / 6.0 * sum;
}

} // namespace

extern "C" {

int gdt_mollweid_init(void *block, const char *) {
    auto *b = static_cast<MollweidBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    b->sqrt2_a = std::sqrt(2.0) * b->radius;
    b->sqrt8pi_a = std::sqrt(8.0) / M_PI * b->radius;
    return GDT_PROJ_OK;
}

int gdt_mollweid_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const MollweidBlock *>(block);
    double theta; // theta' of the equation theta' + sin theta' = pi sin(lat)
    if (std::fabs(lat) >= polar_cap) {
        // Near the poles the root approaches a double one and the equation loses its digits
        // to cancellation; solved instead for the distance from the pole, eps = pi - |theta'|
        // (at most 1.33 here), as eps - sin(eps) = pi (1 - sin|lat|), both sides computed
        // without cancellation.
        const double s = std::sin(M_PI_4 - std::fabs(lat) / 2.0);
        const double c = 2.0 * M_PI * s * s;
        double eps = std::cbrt(6.0 * c);
        for (int steps = 1; eps > 0; ++steps) {
            const double half = std::sin(eps / 2.0);
            const double h = (eps_minus_sin(eps) - c) / (2.0 * half * half);
            eps -= h;
            if (std::fabs(h) <= 1e-15)
                break;
            if (steps >= 100 || !std::isfinite(eps))
                return GDT_PROJ_NO_CONVERGENCE;
        }
        theta = std::copysign(M_PI - eps, lat);
    } else {
        const double target = M_PI * std::sin(lat);
        theta = lat;
        for (int steps = 1;; ++steps) {
            const double h = (theta + std::sin(theta) - target) / (1.0 + std::cos(theta));
            theta -= h;
            if (std::fabs(h) <= 1e-12)
                break;
            if (steps >= 100 || !std::isfinite(theta))
                return GDT_PROJ_NO_CONVERGENCE;
        }
    }
    theta /= 2.0;
    return kestrum::geo::deliver(b->false_east +
                                     b->sqrt8pi_a * (lon - b->centre_merid) * std::cos(theta),
                                 b->false_north + b->sqrt2_a * std::sin(theta), x, y);
}

int gdt_mollweid_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const MollweidBlock *>(block);
    const double s = (y - b->false_north) / b->sqrt2_a;
    if (!(std::fabs(s) <= 1.0 + 1e-10))
        return GDT_PROJ_OUTSIDE; // beyond the poles of the map
    // theta = asin(s) and lat = asin((2 theta + sin 2theta) / pi), both through the distance
    // from the pole eps = pi - 2|theta|: 1 - sin|lat| = (eps - sin(eps)) / pi, without the
    // arcsines of values near 1, which would lose their digits (and, snapped to the pole,
    // would put points up to 90 m away on it).
    const double eps = 2.0 * std::acos(std::fmin(std::fabs(s), 1.0));
    const double gap = (eps < 1.3 ? eps_minus_sin(eps) : eps - std::sin(eps)) / M_PI;
    const double phi = std::copysign(kestrum::geo::latitude_from_pole_gap(gap), s);
    const double cos_theta = std::sin(eps / 2.0);
    double lam = b->centre_merid;
    if (std::fabs(M_PI_2 - std::fabs(phi)) > 1e-10)
        lam += (x - b->false_east) / (b->sqrt8pi_a * cos_theta);
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_mollweid_install(void) {
    return kestrum::geo::install_sphere_projection("mollweid", templ, gdt_mollweid_init,
                                                   gdt_mollweid_forward, gdt_mollweid_backward,
                                                   GDT_PROJ_MODE_ANY_LONGITUDE);
}

} // extern "C"
