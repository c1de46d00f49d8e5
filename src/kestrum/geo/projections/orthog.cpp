// Orthographic ("orthog") on a sphere of the datum's radius, after Snyder, Map Projections: A
// Working Manual, chapter 20.

#include "projections/orthog.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double pole_tolerance = 1e-10;

OrthogBlock templ;

} // namespace

extern "C" {

int gdt_orthog_init(void *block, const char *) {
    auto *b = static_cast<OrthogBlock *>(block);
    b->long_cut = b->origin_long - M_PI;
    b->sin_phi1 = std::sin(b->origin_lat);
    b->cos_phi1 = std::cos(b->origin_lat);
    return GDT_PROJ_OK;
}

int gdt_orthog_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const OrthogBlock *>(block);
    const double a = b->radius;
    const double dlam = lon - b->origin_long;
    const double sin_phi = std::sin(lat);
    const double cos_phi = std::cos(lat);
    const double cos_dlam = std::cos(dlam);
    const double sin_dlam = std::sin(dlam);
    const double cos_c = b->sin_phi1 * sin_phi + b->cos_phi1 * cos_phi * cos_dlam;
    if (!(cos_c >= 0))
        return GDT_PROJ_OUTSIDE; // the far hemisphere
    // Small values are kept as they are: taken as zero below 1e-7 they would move points up to
    // 0.6 m on the ground.
    const double xp = a * cos_phi * sin_dlam;
    const double yp = a * (b->cos_phi1 * sin_phi - b->sin_phi1 * cos_phi * cos_dlam);
    return kestrum::geo::deliver(b->false_east + xp, b->false_north + yp, x, y);
}

int gdt_orthog_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const OrthogBlock *>(block);
    const double a = b->radius;
    const double xx = x - b->false_east;
    const double yy = y - b->false_north;
    const double rho = std::hypot(xx, yy);
    // Beyond the rim of the disc there is no point of the sphere.
    if (!(rho / a <= 1.0 + 1e-10))
        return GDT_PROJ_OUTSIDE;
    if (rho < 1e-7) {
        return kestrum::geo::deliver_geographic(b->origin_long, b->origin_lat, lon, lat);
    }
    // sin(c) = rho/a, so the direction's components times sin(c) are x/a and y/a.
    const double cos_c = std::sqrt(std::fmax(0.0, (1 - rho / a) * (1 + rho / a)));
    double lam, phi;
    if (std::fabs(M_PI_2 - std::fabs(b->origin_lat)) <= pole_tolerance) {
        // rho = a cos(lat): the latitude from the sine and the cosine of the distance.
        phi = std::atan2(cos_c, rho / a);
        if (b->origin_lat >= 0) {
            lam = b->origin_long + std::atan2(xx, -yy);
        } else {
            phi = -phi;
            lam = b->origin_long + std::atan2(xx, yy);
        }
    } else {
        double dlam;
        kestrum::geo::point_from_origin(cos_c, xx / a, yy / a, b->sin_phi1, b->cos_phi1, &dlam,
                                        &phi);
        lam = b->origin_long + dlam;
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_orthog_install(void) {
    OrthogBlock &t = templ;
    gdt_proj_create("orthog", &t, sizeof(OrthogBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("origin_lat", &t.origin_lat, "d");
    gdt_proj_ins_par("origin_long", &t.origin_long, "d");
    return kestrum::geo::finish_projection(t, gdt_orthog_init, gdt_orthog_forward,
                                           gdt_orthog_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
