// Equidistant conic with two standard parallels ("coniced"), after Snyder, Map Projections: A
// Working Manual, chapter 16, with the meridian distance and footpoint series of chapter 3.

#include "projections/coniced.h"
#include "projections/registration.h"

#include "kestrum/geo/projection_math.h"

#include <cmath>

namespace {

ConicEdBlock templ;

} // namespace

extern "C" {

int gdt_coniced_init(void *block, const char *) {
    auto *b = static_cast<ConicEdBlock *>(block);
    const double e = b->eccentricity, a = b->radius, e2 = e * e;
    b->long_cut = b->centre_merid - M_PI;
    gdt_snyder_init_3_21(e, a, b->meridian);
    gdt_snyder_init_3_26(e, b->footpoint);
    b->m0 = gdt_snyder_eqn_3_21(b->centre_lat, b->meridian);
    b->m1 = gdt_snyder_eqn_3_21(b->first_paral, b->meridian);
    auto m_of = [e2](double lat) {
        const double s = std::sin(lat);
        return std::cos(lat) / std::sqrt(1 - e2 * s * s);
    };
    const double m1 = m_of(b->first_paral);
    if (b->first_paral != b->second_paral) {
        const double m2 = m_of(b->second_paral);
        const double mm2 = gdt_snyder_eqn_3_21(b->second_paral, b->meridian);
        b->n = a * (m1 - m2) / (mm2 - b->m1);
    } else {
        b->n = std::sin(b->first_paral);
    }
    b->g = m1 / b->n + b->m1 / a;
    b->rho0 = a * b->g - b->m0;
    return GDT_PROJ_OK;
}

int gdt_coniced_forward(void *block, double lon, double lat, double *x, double *y) {
    const auto *b = static_cast<const ConicEdBlock *>(block);
    // On the sphere the meridian distance is the latitude times the radius, its series' other
    // terms being nought.
    const double m =
        b->eccentricity == 0 ? lat * b->meridian[4] : gdt_snyder_eqn_3_21(lat, b->meridian);
    const double rho = b->radius * b->g - m;
    const double theta = b->n * (lon - b->centre_merid);
    return kestrum::geo::deliver(b->false_east + rho * std::sin(theta),
                                 b->false_north + b->rho0 - rho * std::cos(theta), x, y);
}

int gdt_coniced_backward(void *block, double x, double y, double *lon, double *lat) {
    const auto *b = static_cast<const ConicEdBlock *>(block);
    double yp = b->rho0 - (y - b->false_north);
    double xp = x - b->false_east;
    double rho = std::hypot(xp, yp);
    if (b->n < 0) {
        xp = -xp;
        yp = -yp;
        rho = -rho;
    }
    const double theta = std::atan2(xp, yp);
    const double mu = (b->radius * b->g - rho) / b->meridian[4];
    // On the sphere the footpoint latitude is the rectifying one, the series' terms being nought.
    const double phi = b->eccentricity == 0 ? mu : mu + gdt_snyder_eqn_3_35(mu, b->footpoint);
    return kestrum::geo::deliver_geographic(b->centre_merid + theta / b->n, phi, lon, lat);
}

int gdt_coniced_install(void) {
    ConicEdBlock &t = templ;
    gdt_proj_create("coniced", &t, sizeof(ConicEdBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    gdt_proj_ins_par("first_paral", &t.first_paral, "d");
    gdt_proj_ins_par("second_paral", &t.second_paral, "d");
    return kestrum::geo::finish_projection(t, gdt_coniced_init, gdt_coniced_forward,
                                           gdt_coniced_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
