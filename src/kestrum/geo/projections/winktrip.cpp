// Winkel tripel ("winktrip"): the mean of the Aitoff and the equirectangular projections. The
// forward is closed; the inverse is the bounded Newton inverse from an empirical estimate.

#include "projections/winktrip.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

WinktripBlock templ;

} // namespace

extern "C" {

int gdt_winktrip_init(void *block, const char *) {
    auto *b = static_cast<WinktripBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    b->cos_phi0 = std::cos(b->centre_lat);
    b->e2 = b->eccentricity * b->eccentricity;
    return GDT_PROJ_OK;
}

// alpha = acos(cos(phi) cos(dlam/2)), beta = acos(sin(phi) / sin(alpha)), and the Aitoff half
// 2 alpha sin(beta), alpha s as (alpha / sin(alpha)) cos(phi) sin(dlam/2) and
// (alpha / sin(alpha)) sin(phi): near the central meridian and the poles, where the arccosines'
// arguments approach 1, they would lose their digits; alpha comes from its half angle's sine.
int gdt_winktrip_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const WinktripBlock *>(block);
    const double dlam = lon - b->centre_merid;
    const double phi = lat - b->centre_lat;
    const double sin_phi = std::sin(phi), cos_phi = std::cos(phi);
    const double sin_half_phi = std::sin(phi / 2), sin_quarter_lam = std::sin(dlam / 4);
    // sin^2(alpha/2) = (1 - cos(phi) cos(dlam/2)) / 2
    const double h2 = sin_half_phi * sin_half_phi + cos_phi * sin_quarter_lam * sin_quarter_lam;
    const double alpha = 2 * std::asin(std::sqrt(h2));
    const double d = alpha == 0 ? 1 : alpha / std::sin(alpha);
    const double xx = (2 * d * cos_phi * std::sin(dlam / 2) + dlam * b->cos_phi0) / 2;
    const double yy = (d * sin_phi + phi) / 2;
    const double rho = b->scale_factor * b->radius / std::sqrt(1.0 - b->e2 * sin_phi * sin_phi);
    return kestrum::geo::deliver(b->false_east + rho * xx, b->false_north + rho * yy, x, y);
}

int gdt_winktrip_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<WinktripBlock *>(block);
    const double a = b->radius;
    // Empirical first estimate from the coordinates as they come, in degrees.
    const double lat_deg = y * 57.295 / a;
    const double lon_deg = x / (a * (0.0154116 - 0.000063572 * std::fabs(lat_deg)));
    double lam = lon_deg * M_PI / 180.0;
    double phi = lat_deg * M_PI / 180.0;
    if (std::isnan(lam) || std::isnan(phi))
        return GDT_PROJ_NO_CONVERGENCE;
    const int status = gdt_newton_inverse(b, gdt_winktrip_forward, x, y, &lam, &phi, 1e-4);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_winktrip_install(void) {
    WinktripBlock &t = templ;
    gdt_proj_create("winktrip", &t, sizeof(WinktripBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_winktrip_init, gdt_winktrip_forward,
                                           gdt_winktrip_backward,
                                           GDT_PROJ_MODE_ANY_LONGITUDE | GDT_PROJ_MODE_FLAG_2);
}

} // extern "C"
