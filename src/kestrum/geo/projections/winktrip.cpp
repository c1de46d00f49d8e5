// Winkel tripel ("winktrip"): the mean of the Aitoff and the equirectangular projections. The
// forward is closed; the inverse is the bounded Newton inverse from an empirical estimate.

#include "projections/winktrip.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

WinktripBlock templ;

// The projection without the false origin at (dlam, phi' = lat - centre_lat), and its partial
// derivatives: with alpha/sin(alpha) = D, the Aitoff half is (2 D cos(phi') sin(dlam/2),
// D sin(phi')), and cos(alpha) = cos(phi') cos(dlam/2).
struct Evaluation {
    double x, y, x_lam, x_phi, y_lam, y_phi;
};

// The angles that the forward and its derivatives share, from the sines and cosines of half the
// latitude difference and a quarter of the longitude difference (the full angles' sines and
// cosines follow from them without losing digits near 0): sin(phi') and cos(phi'),
// h = sin(dlam/2) and g = cos(dlam/2), and alpha with its sine and cosine.
struct Angles {
    double sp, cp, h, g, alpha, sa, ca;
};

Angles angles(double dlam, double phi) {
    const double shp = std::sin(phi / 2), chp = std::cos(phi / 2);
    const double sql = std::sin(dlam / 4), cql = std::cos(dlam / 4);
    Angles a;
    a.sp = 2 * shp * chp;
    a.cp = (chp - shp) * (chp + shp);
    a.h = 2 * sql * cql;
    a.g = (cql - sql) * (cql + sql);
    // sin^2(alpha/2) = (1 - cos(phi') cos(dlam/2)) / 2
    const double h2 = shp * shp + a.cp * sql * sql;
    const double s = std::sqrt(h2), c = std::sqrt(1 - h2); // of alpha / 2
    a.alpha = 2 * std::asin(s);
    a.sa = 2 * s * c;
    a.ca = (c - s) * (c + s);
    return a;
}

Evaluation evaluate(const WinktripBlock &b, double dlam, double phi) {
    const Angles an = angles(dlam, phi);
    const double sp = an.sp, cp = an.cp, h = an.h, g = an.g, alpha = an.alpha, sa = an.sa;
    double d, dd; // D, and D'(alpha) / sin(alpha)
    if (alpha < 1e-4) {
        d = 1 + alpha * alpha / 6;
        dd = 1.0 / 3 + 2 * alpha * alpha / 15;
    } else {
        d = alpha / sa;
        dd = (sa - alpha * an.ca) / (sa * sa * sa);
    }
    const double d_phi = dd * sp * g, d_lam = dd * cp * h / 2; // dD/dphi, dD/dlam
    const double xx = (2 * d * cp * h + dlam * b.cos_phi0) / 2, yy = (d * sp + phi) / 2;
    const double xx_phi = h * (d_phi * cp - d * sp),
                 xx_lam = cp * (d_lam * h + d * g / 2) + b.cos_phi0 / 2;
    const double yy_phi = (d_phi * sp + d * cp + 1) / 2, yy_lam = d_lam * sp / 2;
    const double w = 1 - b.e2 * sp * sp;
    const double rho = b.scale_factor * b.radius / std::sqrt(w);
    const double rho_phi = rho * b.e2 * sp * cp / w;
    return {rho * xx,     rho * yy,
            rho * xx_lam, rho_phi * xx + rho * xx_phi,
            rho * yy_lam, rho_phi * yy + rho * yy_phi};
}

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
    const Angles an = angles(dlam, phi);
    const double sin_phi = an.sp;
    const double d = an.alpha == 0 ? 1 : an.alpha / an.sa;
    const double xx = (2 * d * an.cp * an.h + dlam * b->cos_phi0) / 2;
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
    // Newton's steps with the projection's own derivatives take the estimate to the point; only
    // where they do not get there does the bounded Newton inverse take over.
    const double tx = x - b->false_east, ty = y - b->false_north;
    bool met = false;
    // They start where the projection's small-angle form puts the point: y = rho phi',
    // x = rho dlam (cos(phi') + cos(centre_lat)) / 2.
    const double rho = b->scale_factor * a;
    double dphi = std::fmax(-M_PI_2, std::fmin(M_PI_2, ty / rho));
    double dlam =
        std::fmax(-M_PI, std::fmin(M_PI, 2 * tx / (rho * (std::cos(dphi) + b->cos_phi0))));
    dphi = std::fmax(-M_PI_2 - b->centre_lat, std::fmin(M_PI_2 - b->centre_lat, dphi));
    for (int i = 0; i < 20; ++i) {
        const Evaluation v = evaluate(*b, dlam, dphi);
        const double ex = tx - v.x, ey = ty - v.y;
        if (std::fabs(ex) + std::fabs(ey) <= 1e-5) {
            met = true;
            break;
        }
        const double det = v.x_lam * v.y_phi - v.x_phi * v.y_lam;
        if (!(std::fabs(det) > 0))
            break;
        dlam += (v.y_phi * ex - v.x_phi * ey) / det;
        dphi += (v.x_lam * ey - v.y_lam * ex) / det;
        dphi = std::fmax(-M_PI_2 - b->centre_lat, std::fmin(M_PI_2 - b->centre_lat, dphi));
    }
    if (met)
        return kestrum::geo::deliver_geographic(b->centre_merid + dlam, b->centre_lat + dphi, lon,
                                                lat);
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
