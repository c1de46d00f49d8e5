// Cassini-Soldner projection ("cassini"), sphere and ellipsoid, after Snyder, Map Projections: A
// Working Manual, chapter 13; the backward operation refines Snyder's inverse against the
// forward so that the two agree to a length tolerance.

#include "projections/cassini.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

constexpr double kSphereLimit = 1e-7;
constexpr double kPoleEdge = 1e-10;

CassiniBlock templ;

bool at_pole(double lat) {
    return std::fabs(M_PI_2 - std::fabs(lat)) <= kPoleEdge;
}

} // namespace

extern "C" {

int gdt_cassini_init(void *block, const char *) {
    auto *b = static_cast<CassiniBlock *>(block);
    const double e = b->eccentricity, a = b->radius;
    b->long_cut = b->centre_merid - M_PI;
    b->ellipsoid = std::fabs(e) > kSphereLimit;
    b->e2 = e * e;
    b->e4 = b->e2 * b->e2;
    b->e6 = b->e4 * b->e2;
    gdt_snyder_init_3_21(e, a, b->meridian);
    b->m0 = gdt_snyder_eqn_3_21(b->centre_lat, b->meridian);
    b->a_rect = a * (1 - b->e2 / 4 - 3 * b->e4 / 64 - 5 * b->e6 / 256);
    gdt_snyder_init_3_26(e, b->footpoint);
    b->tolerance = a / 6.378388e9;
    return GDT_PROJ_OK;
}

int gdt_cassini_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const CassiniBlock *>(block);
    const double dlam = lon - b->centre_merid;
    double xp, yp;
    if (b->ellipsoid) {
        const double m = gdt_snyder_eqn_3_21(lat, b->meridian);
        // Near the central meridian the series hold as they stand: only the pole, where the
        // tangent has no value, is a case of its own.
        if (at_pole(lat)) {
            xp = 0;
            yp = m - b->m0;
        } else {
            const double s = std::sin(lat), c = std::cos(lat), tn = s / c;
            const double t = tn * tn;
            const double cc = b->e2 * c * c / (1 - b->e2);
            const double n = b->radius / std::sqrt(1 - b->e2 * s * s);
            const double aa = dlam * c, a2 = aa * aa;
            xp = n * (aa - t * a2 * aa / 6 - (8 - t + 8 * cc) * t * a2 * a2 * aa / 120);
            yp = m - b->m0 + n * tn * (a2 / 2 + (5 - t + 6 * cc) * a2 * a2 / 24);
        }
    } else {
        const double r = b->radius;
        xp = r * gdt_asin(std::cos(lat) * std::sin(dlam));
        yp = r * (std::atan(std::tan(lat) / std::cos(dlam)) - b->centre_lat);
    }
    return kestrum::geo::deliver(b->false_east + xp, b->false_north + yp, x, y);
}

int gdt_cassini_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<CassiniBlock *>(block);
    const double xx = x - b->false_east, yy = y - b->false_north;
    double lam, phi;
    if (!b->ellipsoid) {
        // On the sphere the first estimate is the closed inverse of the forward itself: it
        // needs no refinement.
        // The point's direction is (cos D cos x, sin x, sin D cos x) with x = X/R: arctangents
        // of its components, which keep their digits near the poles.
        // Both horizontal components are at most 1 in size: their length needs no scaling.
        const double r = b->radius;
        const double d = yy / r + b->centre_lat;
        const double cx = std::cos(xx / r), sx = std::sin(xx / r);
        const double east = std::cos(d) * cx;
        phi = std::atan2(std::sin(d) * cx, std::sqrt(east * east + sx * sx));
        lam = b->centre_merid + std::atan(sx / east);
        return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
    } else {
        const double mu = (yy + b->m0) / b->a_rect;
        const double phi1 = mu + gdt_snyder_eqn_3_35(mu, b->footpoint);
        if (at_pole(phi1)) {
            lam = b->centre_merid;
            phi = y >= 0 ? M_PI_2 : -M_PI_2;
        } else {
            const double e2 = b->e2, s = std::sin(phi1), c = std::cos(phi1), tn = s / c;
            const double t1 = tn * tn;
            const double w = 1 - e2 * s * s;
            const double n1 = b->radius / std::sqrt(w);
            const double r1 = b->radius * (1 - e2) / (w * std::sqrt(w));
            const double d = xx / n1, d2 = d * d;
            phi = phi1 - (n1 * tn / r1) * (d2 / 2 - (1 + 3 * t1) * d2 * d2 / 24);
            lam =
                b->centre_merid + (d - t1 * d2 * d / 3 + (1 + 3 * t1) * t1 * d2 * d2 * d / 15) / c;
        }
    }
    const int status = gdt_refine_inverse(b, gdt_cassini_forward, x, y, &lam, &phi, b->tolerance);
    if (status != GDT_PROJ_OK)
        return status;
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_cassini_install(void) {
    CassiniBlock &t = templ;
    gdt_proj_create("cassini", &t, sizeof(CassiniBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_cassini_init, gdt_cassini_forward,
                                           gdt_cassini_backward,
                                           GDT_PROJ_MODE_ANY_LONGITUDE | GDT_PROJ_MODE_FLAG_2);
}

} // extern "C"
