// Albers equal-area conic with two standard parallels ("albersea"), sphere and ellipsoid, after
// Snyder, Map Projections: A Working Manual, chapter 14.

#include "projections/albersea.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

constexpr double kSphereLimit = 1e-12;
constexpr double kEqualParallels = 1e-8;
constexpr double kPoleLimit = 1e-12;

// gdt_albersea_install ties the parameter names to fields of this record; the operations
// themselves work on the block they are passed.
AlbersBlock templ;

// q of Snyder's equation 3-12, or 2 sin(lat) on the sphere.
double q_of(const AlbersBlock &b, double lat) {
    const double s = std::sin(lat);
    return b.ellipsoid ? gdt_snyder_eqn_3_12(s, s * s, b.eccentricity, b.e2) : 2 * s;
}

// m of Snyder's equation 14-15.
double m_of(const AlbersBlock &b, double lat) {
    const double s = std::sin(lat);
    return b.ellipsoid ? std::cos(lat) / std::sqrt(1 - b.e2 * s * s) : std::cos(lat);
}

} // namespace

extern "C" {

int gdt_albersea_init(void *block, const char *) {
    auto *b = static_cast<AlbersBlock *>(block);
    const double e = b->eccentricity;
    b->long_cut = b->origin_long - M_PI;
    // ellipsoid and e2 have to be set before the m_of and q_of calls below, which read them from
    // the block.
    b->ellipsoid = e >= kSphereLimit;
    b->e2 = e * e;
    const double m1 = m_of(*b, b->first_paral), m2 = m_of(*b, b->second_paral);
    const double q1 = q_of(*b, b->first_paral), q2 = q_of(*b, b->second_paral);
    const double q0 = q_of(*b, b->origin_lat);
    // For equal parallels the quotient would be 0/0, so its limit, the sine of the parallel, is
    // used. On a sphere with parallels at 30 and 60 degrees n is (0.75 - 0.25) / (1.732 - 1) =
    // 0.683.
    b->n = std::fabs(b->first_paral - b->second_paral) > kEqualParallels
               ? (m1 * m1 - m2 * m2) / (q2 - q1)
               : std::sin(b->first_paral);
    b->c = m1 * m1 + b->n * q1;
    // Dividing by n gives rho0 the sign of n, matching rho in the forward operation.
    b->rho0 = b->radius * std::sqrt(b->c - b->n * q0) / b->n;
    gdt_snyder_init_3_18(e, b->authalic);
    b->qp = e > kSphereLimit ? 1 - (1 - b->e2) / (2 * e) * std::log((1 - e) / (1 + e)) : 0;
    return GDT_PROJ_OK;
}

int gdt_albersea_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const AlbersBlock *>(block);
    // The longitude difference is not wrapped here: a longitude one full turn away gives an angle
    // that differs by n turns.
    const double theta = b->n * (lon - b->origin_long);
    const double rho = b->radius * std::sqrt(b->c - b->n * q_of(*b, lat)) / b->n;
    return kestrum::geo::deliver(b->false_east + rho * std::sin(theta),
                                 b->false_north + b->rho0 - rho * std::cos(theta), x, y);
}

int gdt_albersea_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const AlbersBlock *>(block);
    const double a = b->radius, n = b->n;
    const double xp = x - b->false_east;
    const double yp = b->rho0 - (y - b->false_north);
    const double rho = std::hypot(xp, yp);
    // For a negative n the forward rho is negative, but hypot has lost that sign; negating both
    // arguments recovers the same theta.
    const double theta = n >= 0 ? std::atan2(xp, yp) : std::atan2(-xp, -yp);
    const double lam = b->origin_long + theta / n;
    double phi;
    if (b->ellipsoid) {
        const double q = (b->c - rho * rho * n * n / (a * a)) / n;
        const double excess = std::fabs(q) - std::fabs(b->qp);
        if (excess >= kPoleLimit || !std::isfinite(q))
            return GDT_PROJ_OUTSIDE; // no latitude has this q
        // Rounding can put the q of a pole on either side of qp. Returning the pole itself also
        // keeps the iteration below away from a cosine near zero, by which it divides.
        if (excess > -kPoleLimit) {
            phi = q >= 0 ? M_PI_2 : -M_PI_2;
        } else {
            // The series gives a close first latitude from the authalic one, asin(q / qp); the
            // iteration then refines it against q. Here q / qp is below 1 in magnitude, so the
            // arcsine is defined.
            phi = gdt_snyder_eqn_3_18(std::asin(q / b->qp), b->authalic);
            const int status = gdt_snyder_eqn_3_16(&phi, q, b->eccentricity, b->e2);
            if (status != GDT_PROJ_OK)
                return status;
        }
    } else {
        const double r = rho * n / a;
        // Solves r^2 = c - 2n sin(phi), the spherical form of the forward radius; gdt_asin absorbs
        // small rounding at the poles.
        phi = gdt_asin((b->c - r * r) / (2 * n));
    }
    return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
}

int gdt_albersea_install(void) {
    AlbersBlock &t = templ;
    gdt_proj_create("albersea", &t, sizeof(AlbersBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("first_paral", &t.first_paral, "d");
    gdt_proj_ins_par("second_paral", &t.second_paral, "d");
    gdt_proj_ins_par("origin_lat", &t.origin_lat, "d");
    gdt_proj_ins_par("origin_long", &t.origin_long, "d");
    return kestrum::geo::finish_projection(t, gdt_albersea_init, gdt_albersea_forward,
                                           gdt_albersea_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
