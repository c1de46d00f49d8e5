// Eckert VI pseudocylindrical equal-area projection of the sphere ("eckertvi"), after Snyder,
// Map Projections: A Working Manual, the chapter on the Eckert IV and VI projections.

#include "projections/eckert.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

EckertBlock templ;

} // namespace

extern "C" {

int gdt_eckertvi_init(void *block, const char *) {
    return kestrum::geo::eckert_init(static_cast<EckertBlock *>(block), 1 / std::sqrt(2 + M_PI),
                                     2 / std::sqrt(2 + M_PI), 1 + M_PI_2);
}

// theta + sin(theta) = (1 + pi/2) sin(lat) by Newton's method.
int gdt_eckertvi_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const EckertBlock *>(block);
    const double target = b->k * std::sin(lat);
    double theta = 0;
    const int status = kestrum::geo::eckert_theta(
        lat, [&](double t) { return (t + std::sin(t) - target) / (1 + std::cos(t)); }, &theta);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver(b->false_east +
                                     b->c1 * (lon - b->centre_merid) * (1 + std::cos(theta)),
                                 b->false_north + b->c2 * theta, x, y);
}

// The latitude near a pole from the distance of theta from it, where the arcsine of a value near
// 1 would lose its digits.
int gdt_eckertvi_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const EckertBlock *>(block);
    const double theta = (y - b->false_north) * b->inv_c2;
    double delta = M_PI_2 - std::fabs(theta);
    if (delta < 0 && delta > -1e-15) // a pole, rounded just beyond it
        delta = 0;
    // (1 + pi/2) - (|theta| + sin|theta|), over the right side's factor: 1 - sin|lat|.
    const double s = std::sin(delta / 2);
    const double from_pole = (delta + 2 * s * s) / b->k;
    return kestrum::geo::deliver_geographic(
        b->centre_merid + (x - b->false_east) * b->inv_c1 / (1 + std::cos(theta)),
        std::copysign(kestrum::geo::latitude_from_pole_gap(from_pole), theta), lon, lat);
}

int gdt_eckertvi_install(void) {
    return kestrum::geo::install_sphere_projection("eckertvi", templ, gdt_eckertvi_init,
                                                   gdt_eckertvi_forward, gdt_eckertvi_backward,
                                                   GDT_PROJ_MODE_NONE);
}

} // extern "C"
