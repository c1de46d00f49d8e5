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

int gdt_winktrip_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const WinktripBlock *>(block);
    const double dlam = lon - b->centre_merid;
    const double phi = lat - b->centre_lat;
    const double sin_phi = std::sin(phi);
    double alpha = gdt_acos(std::cos(phi) * std::cos(dlam / 2.0));
    if (dlam < 0)
        alpha = -alpha;
    const double sin_alpha = std::sin(alpha);
    double xx, yy;
    if (std::fabs(sin_alpha) >= 1e-7) {
        const double s = sin_phi / sin_alpha;
        const double beta = gdt_acos(s);
        xx = (2.0 * alpha * std::sin(beta) + dlam * b->cos_phi0) / 2.0;
        yy = (alpha * s + phi) / 2.0;
    } else {
        xx = dlam * b->cos_phi0 / 2.0;
        yy = phi;
    }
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
