// Bonne's pseudoconic equal-area projection ("bonne"), sphere and ellipsoid, after Snyder, Map
// Projections: A Working Manual, chapter 19.

#include "projections/bonne.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

// Draws the parallels as concentric arcs about an apex on the central meridian, each spaced and
// divided at true length, which keeps areas equal. Install registers the parameters, init derives
// the constants of the cone from them, and forward and backward only read the record, so init has
// to succeed first. The ellipsoid flag set by init selects the formulas in both directions. Radii
// carry the sign of the standard parallel's latitude, which backward has to restore.
constexpr double kSphereLimit = 1e-7;
constexpr double kPoleEdge = 1e-10;

BonneBlock templ;

// True for either pole, so forward also compares the two latitudes: 90 and -90 degrees lie pi
// apart and pass, while 90 and 90 are refused.
bool at_pole(double lat) {
    return std::fabs(M_PI_2 - std::fabs(lat)) <= kPoleEdge;
}

} // namespace

extern "C" {

int gdt_bonne_init(void *block, const char *) {
    auto *b = static_cast<BonneBlock *>(block);
    const double e = b->eccentricity, lat1 = b->centre_lat;
    b->long_cut = b->centre_merid - M_PI;
    b->ellipsoid = std::fabs(e) >= kSphereLimit;
    b->cot_lat1 = 1 / std::tan(lat1);
    // A sphere stops here with the series fields unset; forward and backward read them only when
    // ellipsoid is set.
    if (!b->ellipsoid)
        return GDT_PROJ_OK;
    b->e2 = e * e;
    gdt_snyder_init_3_21(e, b->radius, b->meridian);
    gdt_snyder_init_3_26(e, b->footpoint);
    b->m1 = gdt_snyder_eqn_3_21(lat1, b->meridian);
    const double s = std::sin(lat1);
    if (std::fabs(s) < kSphereLimit)
        return GDT_PROJ_NO_CONVERGENCE; // a standard parallel on the equator has no cone
    b->p = b->radius * (std::cos(lat1) / std::sqrt(1 - b->e2 * s * s)) / s;
    return GDT_PROJ_OK;
}

int gdt_bonne_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const BonneBlock *>(block);
    const double lat1 = b->centre_lat;
    // A pole that is the standard parallel itself is the apex: no single image.
    if (at_pole(lat1) && at_pole(lat) && std::fabs(lat1 - lat) < M_PI_2)
        return GDT_PROJ_NO_CONVERGENCE;
    const double dlam = lon - b->centre_merid;
    double xp, yp;
    if (b->ellipsoid) {
        const double s = std::sin(lat);
        const double rho = b->p + b->m1 - gdt_snyder_eqn_3_21(lat, b->meridian);
        // The length of the parallel between the central meridian and the point, divided by rho,
        // is the angle at the apex.
        const double angle =
            b->radius * dlam * (std::cos(lat) / std::sqrt(1 - b->e2 * s * s)) / rho;
        xp = rho * std::sin(angle);
        yp = b->p - rho * std::cos(angle);
    } else {
        const double r = b->radius;
        // With r = 1 and lat1 = 45 degrees the equator gets rho = 1.7854, so on the central
        // meridian yp = 1 - 1.7854 = -0.7854, its true distance from lat1.
        const double rho = r * (b->cot_lat1 + lat1 - lat);
        const double angle = r * std::cos(lat) * dlam / rho;
        xp = rho * std::sin(angle);
        yp = r * b->cot_lat1 - rho * std::cos(angle);
    }
    return kestrum::geo::deliver(b->false_east + xp, b->false_north + yp, x, y);
}

int gdt_bonne_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const BonneBlock *>(block);
    const double lat1 = b->centre_lat;
    const double xx = x - b->false_east, yy = y - b->false_north;
    // The length from hypot has lost the sign of rho, and atan2 needs both arguments turned to
    // match. For lat1 = -45 degrees the origin would otherwise give atan2(0, -r) = pi instead of
    // 0.
    const double flip = lat1 < 0 ? -1 : 1;
    double lam = b->centre_merid, phi;
    if (b->ellipsoid) {
        const double rho = flip * std::hypot(xx, b->p - yy);
        const double mu = (b->p + b->m1 - rho) / b->meridian[4];
        phi = mu + gdt_snyder_eqn_3_35(mu, b->footpoint);
        // cos(phi) vanishes at a pole, so the division is skipped and the longitude stays on the
        // central meridian.
        if (!at_pole(phi)) {
            const double s = std::sin(phi);
            lam += rho * std::atan2(flip * xx, flip * (b->p - yy)) /
                   (b->radius * std::cos(phi) / std::sqrt(1 - b->e2 * s * s));
        }
    } else {
        const double r = b->radius;
        const double rho = flip * std::hypot(xx, r * b->cot_lat1 - yy);
        phi = b->cot_lat1 + lat1 - rho / r;
        if (!at_pole(phi))
            lam += rho * std::atan2(flip * xx, flip * (r * b->cot_lat1 - yy)) / (r * std::cos(phi));
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_bonne_install(void) {
    BonneBlock &t = templ;
    gdt_proj_create("bonne", &t, sizeof(BonneBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_bonne_init, gdt_bonne_forward, gdt_bonne_backward,
                                           GDT_PROJ_MODE_NONE);
}

} // extern "C"
