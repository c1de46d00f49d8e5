// Sinusoidal ("sinusoid") on the ellipsoid, after Snyder, Map Projections: A Working Manual,
// chapter 30, with the meridian distance and footpoint latitude of chapter 3.

#include "projections/sinusoid.h"
#include "projections/registration.h"

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double pole_tolerance = 1e-10;

SinusoidBlock templ;

} // namespace

extern "C" {

int gdt_sinusoid_init(void *block, const char *) {
    auto *b = static_cast<SinusoidBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    b->e2 = b->eccentricity * b->eccentricity;
    gdt_snyder_init_3_21(b->eccentricity, b->radius, b->meridian);
    gdt_snyder_init_3_26(b->eccentricity, b->footpoint);
    return GDT_PROJ_OK;
}

// The false easting is added to the northing as well; the backward removes it the same way,
// so that the pair stays consistent.
int gdt_sinusoid_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const SinusoidBlock *>(block);
    const double easting = b->radius * (lon - b->centre_merid) * std::cos(lat);
    if (b->eccentricity == 0) {
        // On the sphere the meridian distance is the latitude times the radius (the series'
        // other terms are nought) and the parallel's radius needs no correction.
        return kestrum::geo::deliver(b->false_east + easting, lat * b->meridian[4] + b->false_east,
                                     x, y);
    }
    const double s = std::sin(lat);
    return kestrum::geo::deliver(b->false_east + easting / std::sqrt(1.0 - b->e2 * s * s),
                                 gdt_snyder_eqn_3_21(lat, b->meridian) + b->false_east, x, y);
}

int gdt_sinusoid_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const SinusoidBlock *>(block);
    const double mu = (y - b->false_east) / b->meridian[4];
    // On the sphere the footpoint latitude is the rectifying latitude itself.
    const bool sphere = b->eccentricity == 0;
    const double phi = sphere ? mu : mu + gdt_snyder_eqn_3_35(mu, b->footpoint);
    if (!(std::fabs(phi) <= M_PI_2 + pole_tolerance))
        return GDT_PROJ_OUTSIDE; // beyond the poles of the map
    double lam = b->centre_merid;
    if (std::fabs(M_PI_2 - std::fabs(phi)) > pole_tolerance) {
        double dx = x - b->false_east;
        if (!sphere) {
            const double s = std::sin(phi);
            dx *= std::sqrt(1.0 - b->e2 * s * s);
        }
        lam += dx / (b->radius * std::cos(phi));
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_sinusoid_install(void) {
    SinusoidBlock &t = templ;
    gdt_proj_create("sinusoid", &t, sizeof(SinusoidBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    return kestrum::geo::finish_projection(t, gdt_sinusoid_init, gdt_sinusoid_forward,
                                           gdt_sinusoid_backward, GDT_PROJ_MODE_FLAG_2);
}

} // extern "C"
