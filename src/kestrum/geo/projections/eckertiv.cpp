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
        // The start: the root of the equation's first terms, 4 theta - theta^3 = target, as a
        // series in q = target/4 (nearer the root than lat/2, so fewer steps reach it).
        const double q = target / 4, q2 = q * q;
        double theta = 0;
        const int status = kestrum::geo::eckert_theta(
            q * (1 + q2 / 4 * (1 + 0.75 * q2)),
            [&](double t) {
                const double s = std::sin(t), c = std::cos(t);
                return (t + s * c + 2 * s - target) / (2 * c * (1 + c));
            },
            &theta);
        if (status != GDT_PROJ_OK)
            return status;
        sin_theta = std::sin(theta);
        cos_theta = std::cos(theta);
    } else {
        double delta = 0;
        const int status = kestrum::geo::eckertiv_pole_distance(b->k, std::fabs(lat), &delta);
        if (status != GDT_PROJ_OK)
            return status;
        sin_theta = std::copysign(std::cos(delta), lat);
        cos_theta = std::sin(delta);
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
    const double cos_theta = std::sin(delta);
    const double from_pole = kestrum::geo::eckertiv_pole_gap(delta) / b->k; // 1 - sin|lat|
    return kestrum::geo::deliver_geographic(
        b->centre_merid + (x - b->false_east) * b->inv_c1 / (1 + cos_theta),
        std::copysign(kestrum::geo::latitude_from_pole_gap(from_pole), v), lon, lat);
}

int gdt_eckertiv_install(void) {
    EckertBlock &t = templ;
    gdt_proj_create("eckertiv", &t, sizeof(EckertBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    return kestrum::geo::finish_sphere_projection(t, gdt_eckertiv_init, gdt_eckertiv_forward,
                                                  gdt_eckertiv_backward,
                                                  GDT_PROJ_MODE_ANY_LONGITUDE);
}

} // extern "C"
