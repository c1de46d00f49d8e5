// Eckert IV pseudocylindrical equal-area projection of the sphere ("eckertiv"), after Snyder,
// Map Projections: A Working Manual, the chapter on the Eckert IV and VI projections.

#include "projections/eckert.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

EckertBlock templ;

} // namespace

extern "C" {

int gdt_eckertiv_init(void *block, const char *) {
    return kestrum::geo::eckert_init(static_cast<EckertBlock *>(block),
                                     2 / std::sqrt(M_PI * (4 + M_PI)),
                                     2 * std::sqrt(M_PI / (4 + M_PI)), 2 + M_PI_2);
}

// theta + sin(theta) cos(theta) + 2 sin(theta) = (2 + pi/2) sin(lat) by Newton's method. The
// left side has a double root at the poles, where Newton's steps in theta drown in rounding long
// before they reach 1e-12: from 45 degrees on, the equation is solved for the distance of theta
// from the pole instead, whose root is simple.
int gdt_eckertiv_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const EckertBlock *>(block);
    double sin_theta, cos_theta;
    if (std::fabs(lat) < M_PI_4) {
        const double target = b->k * std::sin(lat);
        // The start: the root of the equation as a series in q = target / 4, within 1e-3 of it
        // at 45 degrees and far closer below. The angle after the last step takes its sine and
        // cosine from those before it.
        const double q = target / 4, q2 = q * q;
        double t =
            q *
            (1 + q2 * (1.0 / 4 + q2 * (3.0 / 20 + q2 * (389.0 / 3360 + q2 * (6107.0 / 60480)))));
        for (int i = 0;; ++i) {
            if (i == 99)
                return GDT_PROJ_NO_CONVERGENCE;
            const double s = std::sin(t), c = std::cos(t);
            const double step = (t + s * c + 2 * s - target) / (2 * c * (1 + c));
            // A step of at most 1e-7 leaves the angle within 1e-13 of the root (Newton's steps
            // shrink with the square of the error).
            if (std::fabs(step) <= 1e-7) {
                kestrum::geo::sin_cos_after_step(s, c, step, &sin_theta, &cos_theta);
                break;
            }
            t -= step;
        }
    } else {
        double delta = 0, sin_delta, cos_delta;
        const int status = kestrum::geo::eckertiv_pole_distance(b->k, std::fabs(lat), &delta,
                                                                &sin_delta, &cos_delta);
        if (status != GDT_PROJ_OK)
            return status;
        sin_theta = std::copysign(cos_delta, lat);
        cos_theta = sin_delta;
    }
    return kestrum::geo::deliver(b->false_east + b->c1 * (lon - b->centre_merid) * (1 + cos_theta),
                                 b->false_north + b->c2 * sin_theta, x, y);
}

// The arcsines are taken of the values as they come (rounding just beyond 1 at a pole aside), and
// the latitude near a pole from the distance of theta from it, where the arcsine of a value near
// 1 would lose its digits.
int gdt_eckertiv_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const EckertBlock *>(block);
    const double v = kestrum::geo::unit_rounding((y - b->false_north) * b->inv_c2);
    const double delta = std::acos(std::fabs(v)); // pi/2 - |theta|
    double sin_delta, cos_delta;                  // sin(delta) is cos(theta)
    const double from_pole =
        kestrum::geo::eckertiv_pole_gap(delta, &sin_delta, &cos_delta) / b->k; // 1 - sin|lat|
    return kestrum::geo::deliver_geographic(
        b->centre_merid + (x - b->false_east) * b->inv_c1 / (1 + sin_delta),
        std::copysign(kestrum::geo::latitude_from_pole_gap(from_pole), v), lon, lat);
}

int gdt_eckertiv_install(void) {
    return kestrum::geo::install_sphere_projection("eckertiv", templ, gdt_eckertiv_init,
                                                   gdt_eckertiv_forward, gdt_eckertiv_backward,
                                                   GDT_PROJ_MODE_ANY_LONGITUDE);
}

} // extern "C"
