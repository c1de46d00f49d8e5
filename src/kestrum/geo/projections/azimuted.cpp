// Azimuthal equidistant projection ("azimuted"): polar and oblique aspects on the sphere and the
// ellipsoid, after Snyder, Map Projections: A Working Manual, chapter 25.

#include "projections/azimuted.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

constexpr double kAspectLimit = 1e-12;
constexpr double kCentre = 1e-7;
constexpr double kAzimuthLimit = 1e-7;

AzimutedBlock templ;

// The forward operation of each aspect, without the false origin: its status.
int forward_sphere(const AzimutedBlock &b, double dlam, double lat, double *x, double *y) {
    const double r = b.radius;
    if (b.aspect == GDT_AZIMUTED_POLAR_SPHERE) {
        const double rho = r * (M_PI_2 - b.sign * lat);
        *x = rho * std::sin(dlam);
        *y = -b.sign * rho * std::cos(dlam);
        return GDT_PROJ_OK;
    }
    // The distance c from its half angle's sine (haversines): the arccosine of cos(c) would
    // lose its digits near the origin, and a cos(c) within 1e-12 of 1 would put points up to
    // 9 m away on the origin itself. The sines and cosines of the latitude, of the longitude
    // difference and of half the latitude difference come from those of the half angles.
    const double sh = std::sin(lat / 2), ch = std::cos(lat / 2);
    const double sl = std::sin(dlam / 2), cl = std::cos(dlam / 2);
    const double cos_lat = (ch - sh) * (ch + sh), sin_dlam = 2 * sl * cl;
    const double h_lat = sh * b.cos_half_lat1 - ch * b.sin_half_lat1;
    const double h = std::fmin(h_lat * h_lat + cos_lat * b.cos_lat1 * sl * sl, 1.0);
    if (std::fabs(1 - 2 * h + 1) <= kAspectLimit) { // cos(c) = -1: the antipode
        *x = 0;
        *y = M_PI * r;
        return GDT_PROJ_ANTIPODE;
    }
    const double sin_half_c = std::sqrt(h);
    const double c = 2 * std::asin(sin_half_c);
    const double k = c == 0 ? 1 : c / (2 * sin_half_c * std::sqrt(1 - h)); // c / sin(c)
    *x = r * k * cos_lat * sin_dlam;
    // cos(lat1) sin(lat) - sin(lat1) cos(lat) cos(dlam), as sin(lat - lat1) plus
    // sin(lat1) cos(lat) (1 - cos(dlam)): nothing cancels near the origin, which is exact.
    const double sin_diff = 2 * h_lat * (ch * b.cos_half_lat1 + sh * b.sin_half_lat1);
    *y = r * k * (sin_diff + 2 * b.sin_lat1 * cos_lat * sl * sl);
    return GDT_PROJ_OK;
}

int forward_ellipsoid(const AzimutedBlock &b, double dlam, double lat, double *x, double *y) {
    if (b.aspect == GDT_AZIMUTED_POLAR_ELLIPSOID) {
        const double rho = b.sign * (b.m1 - gdt_snyder_eqn_3_21(lat, b.meridian));
        *x = rho * std::sin(dlam);
        *y = -b.sign * rho * std::cos(dlam);
        return GDT_PROJ_OK;
    }
    dlam = gdt_normal_pi(dlam);
    const double e2 = b.e2, s = std::sin(lat);
    const double n = b.radius / std::sqrt(1 - e2 * s * s);
    const double psi =
        std::atan((1 - e2) * std::tan(lat) + e2 * b.n1 * b.sin_lat1 / (n * std::cos(lat)));
    const double az =
        std::atan2(std::sin(dlam), b.cos_lat1 * std::tan(psi) - b.sin_lat1 * std::cos(dlam));
    double sigma;
    if (std::fabs(std::sin(az)) >= kAzimuthLimit) {
        sigma = gdt_asin(std::sin(dlam) * std::cos(psi) / std::sin(az));
    } else {
        // Due north or south the distance is the angle between psi and the origin's latitude;
        // the direction is cos(az)'s. (Giving sigma that sign as well would turn a point due
        // south of the origin to the north.)
        sigma = std::fabs(gdt_asin(b.cos_lat1 * std::sin(psi) - b.sin_lat1 * std::cos(psi)));
    }
    const double h = b.h0 * std::cos(az), h2 = h * h, g = b.g;
    const double s2 = sigma * sigma, s3 = s2 * sigma, s4 = s2 * s2, s5 = s4 * sigma;
    const double c = b.n1 * sigma *
                     (1 - s2 * h2 * (1 - h2) / 6 + s3 * g * h * (1 - 2 * h2) / 8 +
                      s4 * (h2 * (4 - 7 * h2) - 3 * g * g * (1 - 7 * h2)) / 120 - s5 * g * h / 48);
    *x = c * std::sin(az);
    *y = c * std::cos(az);
    return GDT_PROJ_OK;
}

} // namespace

extern "C" {

int gdt_azimuted_init(void *block, const char *) {
    auto *b = static_cast<AzimutedBlock *>(block);
    const double e = b->eccentricity, a = b->radius, lat1 = b->origin_lat;
    b->long_cut = b->origin_long - M_PI;
    b->e2 = e * e;
    b->root_one_e2 = std::sqrt(1 - b->e2);
    b->sin_lat1 = std::sin(lat1);
    b->cos_lat1 = std::cos(lat1);
    b->sin_half_lat1 = std::sin(lat1 / 2);
    b->cos_half_lat1 = std::cos(lat1 / 2);
    b->sign = lat1 >= 0 ? 1 : -1;
    b->g = e * b->sin_lat1 / b->root_one_e2;
    b->h0 = e * b->cos_lat1 / b->root_one_e2;
    gdt_snyder_init_3_21(e, a, b->meridian);
    gdt_snyder_init_3_26(e, b->footpoint);
    b->m1 = gdt_snyder_eqn_3_21(lat1, b->meridian);
    b->n1 = a / std::sqrt(1 - b->e2 * b->sin_lat1 * b->sin_lat1);
    const bool polar = std::fabs(std::fabs(lat1) - M_PI_2) < kAspectLimit;
    if (e >= kAspectLimit)
        b->aspect = polar ? GDT_AZIMUTED_POLAR_ELLIPSOID : GDT_AZIMUTED_OBLIQUE_ELLIPSOID;
    else
        b->aspect = polar ? GDT_AZIMUTED_POLAR_SPHERE : GDT_AZIMUTED_OBLIQUE_SPHERE;
    return GDT_PROJ_OK;
}

int gdt_azimuted_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const AzimutedBlock *>(block);
    const double dlam = lon - b->origin_long;
    double xp = 0, yp = 0;
    const bool sphere =
        b->aspect == GDT_AZIMUTED_POLAR_SPHERE || b->aspect == GDT_AZIMUTED_OBLIQUE_SPHERE;
    const int status = sphere ? forward_sphere(*b, dlam, lat, &xp, &yp)
                              : forward_ellipsoid(*b, dlam, lat, &xp, &yp);
    const int delivered = kestrum::geo::deliver(b->false_east + xp, b->false_north + yp, x, y);
    return delivered != GDT_PROJ_OK ? delivered : status;
}

int gdt_azimuted_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const AzimutedBlock *>(block);
    const double xx = x - b->false_east, yy = y - b->false_north;
    const double rho = std::hypot(xx, yy);
    double lam, phi;
    switch (b->aspect) {
    case GDT_AZIMUTED_POLAR_SPHERE:
    case GDT_AZIMUTED_OBLIQUE_SPHERE: {
        if (rho <= kCentre)
            return kestrum::geo::deliver(b->origin_long, b->origin_lat, lon, lat);
        const double c = rho / b->radius;
        if (b->aspect == GDT_AZIMUTED_POLAR_SPHERE) {
            // The distance from the pole is the colatitude itself.
            phi = b->sign * (M_PI_2 - c);
            lam = gdt_normal_pi(b->origin_long + std::atan2(xx, -b->sign * yy));
            break;
        }
        const double sc = std::sin(c) / rho;
        double dlam;
        kestrum::geo::point_from_origin(std::cos(c), xx * sc, yy * sc, b->sin_lat1, b->cos_lat1,
                                        &dlam, &phi);
        lam = gdt_normal_pi(b->origin_long + dlam);
        break;
    }
    case GDT_AZIMUTED_POLAR_ELLIPSOID: {
        const double mu = (b->m1 - b->sign * rho) / b->meridian[4];
        phi = mu + gdt_snyder_eqn_3_35(mu, b->footpoint);
        lam = gdt_normal_pi(b->origin_long + std::atan2(xx, -b->sign * yy));
        break;
    }
    default: {
        const double e2 = b->e2;
        const double az = std::atan2(xx, yy);
        const double ca = std::cos(az);
        const double aa = -e2 * b->cos_lat1 * b->cos_lat1 * ca * ca / (1 - e2);
        const double bb = 3 * e2 * (1 - aa) * b->sin_lat1 * b->cos_lat1 * ca / (1 - e2);
        const double d = rho / b->n1;
        const double ee =
            d - aa * (1 + aa) * d * d * d / 6 - bb * (1 + 3 * aa) * d * d * d * d / 24;
        const double ff = 1 - aa * ee * ee / 2 - bb * ee * ee * ee / 6;
        const double psi = gdt_asin(b->sin_lat1 * std::cos(ee) + b->cos_lat1 * std::sin(ee) * ca);
        lam = gdt_normal_pi(b->origin_long + gdt_asin(std::sin(az) * std::sin(ee) / std::cos(psi)));
        // With the origin on the equator the correction vanishes; it is not 0/0 on the equator.
        const double correction = b->sin_lat1 == 0 ? 0 : e2 * ff * b->sin_lat1 / std::sin(psi);
        phi = std::atan((1 - correction) * std::tan(psi) / (1 - e2));
        break;
    }
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_azimuted_install(void) {
    AzimutedBlock &t = templ;
    gdt_proj_create("azimuted", &t, sizeof(AzimutedBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("origin_lat", &t.origin_lat, "d");
    gdt_proj_ins_par("origin_long", &t.origin_long, "d");
    return kestrum::geo::finish_projection(t, gdt_azimuted_init, gdt_azimuted_forward,
                                           gdt_azimuted_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
