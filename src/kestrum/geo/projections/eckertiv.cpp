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

// theta + sin(theta) cos(theta) + 2 sin(theta) = (2 + pi/2) sin(lat) by Newton's method.
int gdt_eckertiv_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const EckertBlock *>(block);
    const double target = b->k * std::sin(lat);
    double theta = 0;
    const int status = kestrum::geo::eckert_theta(
        lat / 2,
        [&](double t) {
            const double s = std::sin(t), c = std::cos(t);
            return (t + s * c + 2 * s - target) / (2 * c * (1 + c));
        },
        &theta);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver(b->false_east +
                                     b->c1 * (lon - b->centre_merid) * (1 + std::cos(theta)),
                                 b->false_north + b->c2 * std::sin(theta), x, y);
}

int gdt_eckertiv_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const EckertBlock *>(block);
    const double theta = gdt_asin((y - b->false_north) * b->inv_c2);
    const double s = std::sin(theta), c = std::cos(theta);
    return kestrum::geo::deliver_geographic(b->centre_merid +
                                                (x - b->false_east) * b->inv_c1 / (1 + c),
                                            gdt_asin((theta + s * c + 2 * s) / b->k), lon, lat);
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
