// Eckert VI pseudocylindrical equal-area projection of the sphere ("eckertvi"), after Snyder,
// Map Projections: A Working Manual, the chapter on the Eckert IV and VI projections.

#include "projections/eckert.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

constexpr double kTolerance = 1e-12;
constexpr int kMaxCorrections = 99;

EckertBlock templ;

} // namespace

extern "C" {

int gdt_eckertvi_init(void *block, const char *) {
    auto *b = static_cast<EckertBlock *>(block);
    const double r = b->radius;
    b->long_cut = b->centre_merid - M_PI;
    b->c1 = r / std::sqrt(2 + M_PI);
    b->c2 = 2 * r / std::sqrt(2 + M_PI);
    b->inv_c1 = 1 / b->c1;
    b->inv_c2 = 1 / b->c2;
    b->k = 1 + M_PI_2;
    return GDT_PROJ_OK;
}

// theta + sin(theta) = (1 + pi/2) sin(lat) by Newton's method.
int gdt_eckertvi_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const EckertBlock *>(block);
    const double target = b->k * std::sin(lat);
    double theta = lat;
    for (int i = 0;; ++i) {
        if (i == kMaxCorrections)
            return GDT_PROJ_NO_CONVERGENCE;
        const double s = std::sin(theta), c = std::cos(theta);
        const double step = (theta + s - target) / (1 + c);
        theta -= step;
        if (std::fabs(step) <= kTolerance)
            break;
    }
    return kestrum::geo::deliver(b->false_east +
                                     b->c1 * (lon - b->centre_merid) * (1 + std::cos(theta)),
                                 b->false_north + b->c2 * theta, x, y);
}

int gdt_eckertvi_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const EckertBlock *>(block);
    const double theta = (y - b->false_north) * b->inv_c2;
    return kestrum::geo::deliver_geographic(b->centre_merid + (x - b->false_east) * b->inv_c1 /
                                                                  (1 + std::cos(theta)),
                                            gdt_asin((theta + std::sin(theta)) / b->k), lon, lat);
}

int gdt_eckertvi_install(void) {
    EckertBlock &t = templ;
    gdt_proj_create("eckertvi", &t, sizeof(EckertBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    return kestrum::geo::finish_sphere_projection(t, gdt_eckertvi_init, gdt_eckertvi_forward,
                                                  gdt_eckertvi_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
