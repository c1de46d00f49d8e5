// Van der Grinten I ("grinten") on a sphere of the datum's radius, after Snyder, Map
// Projections: A Working Manual, chapter 29; near the central meridian and the poles the
// algebraic inverse is refined numerically.

#include "projections/grinten.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"
#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double eps10 = 1e-10;

GrintenBlock templ;

} // namespace

extern "C" {

int gdt_grinten_init(void *block, const char *) {
    auto *b = static_cast<GrintenBlock *>(block);
    b->long_cut = b->centre_merid - M_PI;
    b->tolerance = b->radius / 6378388000.0;
    return GDT_PROJ_OK;
}

// The false easting is added to the northing as well; the backward removes it the same way,
// so that the pair stays consistent.
int gdt_grinten_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const GrintenBlock *>(block);
    const double a = b->radius;
    const double dlam = lon - b->centre_merid;
    double xp, yp;
    if (std::fabs(lat) <= eps10) {
        xp = a * dlam;
        yp = 0;
    } else if (std::fabs(dlam) < eps10 || std::fabs(M_PI_2 - std::fabs(lat)) <= eps10) {
        const double theta = gdt_asin(std::fabs(2.0 * lat / M_PI));
        xp = 0;
        yp = M_PI * a * std::tan(theta / 2.0);
    } else {
        const double aa = 0.5 * std::fabs(M_PI / dlam - dlam / M_PI);
        const double sin_t = std::fabs(2.0 * lat / M_PI);
        const double theta = gdt_asin(sin_t);
        const double cos_t = std::cos(theta);
        const double den = sin_t + cos_t - 1.0;
        const double g = std::fabs(den) < eps10 ? 1.0 : cos_t / den;
        const double p = g * (2.0 / sin_t - 1.0);
        const double p2 = p * p, a2 = aa * aa;
        const double q = (g - p2) / (p2 + a2);
        double xx = q * aa + std::sqrt(q * q * a2 - (g * g - p2) / (p2 + a2));
        xp = M_PI * a * xx;
        if (dlam < 0)
            xp = -xp;
        xx = std::fabs(xx);
        yp = M_PI * a * std::sqrt(1.0 - xx * xx - 2.0 * aa * xx);
    }
    if (lat < 0)
        yp = -yp;
    // More than half a turn from the central meridian the point is off the map.
    return kestrum::geo::deliver(xp + b->false_east, yp + b->false_east, x, y);
}

int gdt_grinten_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<GrintenBlock *>(block);
    const double pa = M_PI * b->radius;
    const double xx = (x - b->false_east) / pa;
    const double yy = (y - b->false_east) / pa;
    const double x2 = xx * xx, y2 = yy * yy;
    if (x2 < 1e-12 && y2 < 1e-12) {
        return kestrum::geo::deliver_geographic(b->centre_merid, 0, lon, lat);
    }
    const double r2 = x2 + y2;
    // The world fills the circle of radius pi a.
    if (!(r2 <= 1.0 + 1e-10))
        return GDT_PROJ_OUTSIDE;
    // Snyder's cubic in the latitude.
    const double c1 = -std::fabs(yy) * (1.0 + r2);
    const double c2 = c1 - 2.0 * y2 + x2;
    const double c3 = -2.0 * c1 + 1.0 + 2.0 * y2 + r2 * r2;
    const double d =
        y2 / c3 + (2.0 * c2 * c2 * c2 / (c3 * c3 * c3) - 9.0 * c1 * c2 / (c3 * c3)) / 27.0;
    const double a1 = (c1 - c2 * c2 / (3.0 * c3)) / c3;
    const double m1 = 2.0 * std::sqrt(-a1 / 3.0);
    const double theta1 = gdt_acos(3.0 * d / (a1 * m1)) / 3.0;
    double phi = M_PI * std::fabs(-m1 * std::cos(theta1 + M_PI / 3.0) - c2 / (3.0 * c3));
    if (yy < 0)
        phi = -phi;
    double lam = b->centre_merid;
    if (std::fabs(xx) >= 1e-12)
        lam += M_PI * (r2 - 1.0 + std::sqrt(1.0 + 2.0 * (x2 - y2) + r2 * r2)) / (2.0 * xx);
    if (!std::isfinite(lam) || !std::isfinite(phi))
        return GDT_PROJ_OUTSIDE; // off the map
    if (std::fabs(lam - b->centre_merid) < 1e-6 || std::fabs(M_PI_2 - std::fabs(phi)) <= eps10) {
        // The algebraic solution loses precision here; a determinant that is not clearly
        // positive means the refinement cannot be trusted either.
        const int status = gdt_refine_inverse_bounded(b, gdt_grinten_forward, x, y, &lam, &phi,
                                                      b->tolerance, 1e-10);
        if (status != GDT_PROJ_OK)
            return status;
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_grinten_install(void) {
    GrintenBlock &t = templ;
    gdt_proj_create("grinten", &t, sizeof(GrintenBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    return kestrum::geo::finish_sphere_projection(t, gdt_grinten_init, gdt_grinten_forward,
                                                  gdt_grinten_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
