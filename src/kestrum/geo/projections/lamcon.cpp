// Lambert conformal conic in closed form, with one standard parallel and a scale factor
// ("lamcon1") or two standard parallels ("lamcon2"), after Snyder, Map Projections: A Working
// Manual, chapter 15.

#include "projections/lamcon.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

constexpr double kPoleSlack = 1e-12;
constexpr double kEqualParallels = 1e-12;
constexpr double kLatitudeTolerance = 1e-12;
constexpr int kMaxIterations = 100;

LamconBlock templ;

// t(lat) to the power n, from the pole at which the cone's radius vanishes: for a southern cone
// (n < 0) as t(-lat) to the power -n, t(-lat) being 1/t(lat). Taken directly, t at the south
// pole is the tangent of a rounded right angle, 1.6e16 rather than infinite, and its negative
// power puts the pole millimetres from the apex.
double t_power(double lat, double e, double n) {
    return n >= 0 ? std::pow(lamcon_t(lat, e), n) : std::pow(lamcon_t(-lat, e), -n);
}

} // namespace

extern "C" {

double lamcon_m(double lat, double e2) {
    const double s = std::sin(lat);
    return std::cos(lat) / std::sqrt(1 - e2 * s * s);
}

double lamcon_t(double lat, double e) {
    // sqrt((1 - sin)/(1 + sin)) written as |tan(pi/4 - lat/2)|, which keeps its digits near the
    // poles where the sine rounds to 1 (and is the same just beyond them).
    const double es = e * std::sin(lat);
    return std::fabs(std::tan(M_PI_4 - lat / 2)) * std::pow((1 + es) / (1 - es), e / 2);
}

int gdt_lamcon_init_common(LamconBlock *b) {
    const double e = b->eccentricity;
    b->long_cut = b->centre_merid - M_PI;
    b->e2 = e * e;
    const double m1 = lamcon_m(b->first_paral, b->e2), m2 = lamcon_m(b->second_paral, b->e2);
    const double t1 = lamcon_t(b->first_paral, e), t2 = lamcon_t(b->second_paral, e);
    b->n = std::fabs(b->second_paral - b->first_paral) > kEqualParallels
               ? (std::log(m1) - std::log(m2)) / (std::log(t1) - std::log(t2))
               : std::sin(b->first_paral);
    b->f = m1 / (b->n * t_power(b->first_paral, e, b->n));
    b->rho0 = b->radius * b->f * t_power(b->centre_lat, e, b->n);
    gdt_snyder_init_3_5(e, b->conformal);
    b->radius_f = b->radius * b->f;
    b->inverse_n = 1 / b->n;
    return GDT_PROJ_OK;
}

int gdt_lamcon1_init(void *block, const char *) {
    auto *b = static_cast<LamconBlock *>(block);
    b->first_paral = b->centre_lat;
    b->second_paral = b->centre_lat;
    return gdt_lamcon_init_common(b);
}

int gdt_lamcon2_init(void *block, const char *) {
    auto *b = static_cast<LamconBlock *>(block);
    b->scale_factor = 1;
    return gdt_lamcon_init_common(b);
}

int gdt_lamcon_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const LamconBlock *>(block);
    if (std::fabs(lat) > M_PI_2 + kPoleSlack)
        return GDT_PROJ_OUTSIDE;
    const double rho = b->radius * b->f * t_power(lat, b->eccentricity, b->n);
    const double theta = b->n * (lon - b->centre_merid);
    const double k0 = b->scale_factor;
    return kestrum::geo::deliver(b->false_east + k0 * rho * std::sin(theta),
                                 b->false_north + k0 * (b->rho0 - rho * std::cos(theta)), x, y);
}

int gdt_lamcon_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const LamconBlock *>(block);
    const double e = b->eccentricity, n = b->n;
    const double xp = (x - b->false_east) / b->scale_factor;
    const double yp = b->rho0 - (y - b->false_north) / b->scale_factor;
    double theta, rho;
    if (n >= 0) {
        theta = std::atan2(xp, yp);
        rho = std::hypot(xp, yp);
    } else {
        theta = std::atan2(-xp, -yp);
        rho = -std::hypot(xp, yp);
    }
    const double t = std::pow(rho / b->radius_f, b->inverse_n);
    // pi/2 - 2 atan(t) is the conformal latitude: the iteration starts from its series for the
    // geodetic latitude and so ends after a step or two at the same solution.
    const double chi = M_PI_2 - 2 * std::atan(t);
    if (e == 0) {
        // On the sphere the conformal latitude is the latitude, where the iteration would stop
        // at once (and never stops on a point that is not a number).
        if (std::isnan(chi))
            return GDT_PROJ_NO_CONVERGENCE;
        return kestrum::geo::deliver_geographic(b->centre_merid + theta / n, chi, lon, lat);
    }
    double phi = chi + gdt_snyder_eqn_3_35(chi, b->conformal);
    for (int i = 1;; ++i) {
        if (i >= kMaxIterations)
            return GDT_PROJ_NO_CONVERGENCE;
        const double es = e * std::sin(phi);
        const double next = M_PI_2 - 2 * std::atan(t * std::pow((1 - es) / (1 + es), e / 2));
        const bool done = std::fabs(next - phi) <= kLatitudeTolerance;
        phi = next;
        if (done)
            break;
    }
    return kestrum::geo::deliver_geographic(b->centre_merid + theta / n, phi, lon, lat);
}

int gdt_lamcon1_install(void) {
    LamconBlock &t = templ;
    gdt_proj_create("lamcon1", &t, sizeof(LamconBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_lamcon1_init, gdt_lamcon_forward,
                                           gdt_lamcon_backward, GDT_PROJ_MODE_NONE);
}

int gdt_lamcon2_install(void) {
    LamconBlock &t = templ;
    gdt_proj_create("lamcon2", &t, sizeof(LamconBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("first_paral", &t.first_paral, "d");
    gdt_proj_ins_par("second_paral", &t.second_paral, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    return kestrum::geo::finish_projection(t, gdt_lamcon2_init, gdt_lamcon_forward,
                                           gdt_lamcon_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
