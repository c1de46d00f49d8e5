// Modified polyconic of the International Map of the World ("modpol"): each sheet bounded by two
// parallels, two meridians true to scale, all meridians straight. After Snyder, Map
// Projections: A Working Manual, chapter 18.

#include "projections/modpol.h"
#include "projections/registration.h"

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double degree = M_PI / 180.0;
constexpr double small = 1e-7;

ModpolBlock templ;

// Radius of the parallel whose latitude has the sine s and the cosine c as a cone: N cot(phi).
double parallel_radius(const ModpolBlock *b, double s, double c) {
    return b->radius / std::sqrt(1.0 - b->e2 * s * s) * (c / s);
}

double parallel_radius(const ModpolBlock *b, double phi) {
    return parallel_radius(b, std::sin(phi), std::cos(phi));
}

} // namespace

extern "C" {

int gdt_modpol_band(double phi2, ModpolBlock *b) {
    const double n = 1.0 + std::floor((std::fabs(phi2) / degree + 0.5) / 4.0);
    if (!(n <= 21))
        return GDT_PROJ_NO_CONVERGENCE;
    b->true_scale_dlam = (n <= 15 ? 2.0 : n <= 19 ? 4.0 : 8.0) * degree;
    return GDT_PROJ_OK;
}

int gdt_modpol_init(void *block, const char *) {
    auto *b = static_cast<ModpolBlock *>(block);
    const double a = b->radius;
    const double phi1 = b->first_paral;
    const double phi2 = b->second_paral;
    b->long_cut = b->centre_merid - M_PI;
    b->e2 = b->eccentricity * b->eccentricity;
    b->centre_lat = phi2;
    b->true_scale_dlam = 0;
    const int band = gdt_modpol_band(phi2, b);
    const double dls = b->true_scale_dlam;
    b->rho1 = b->sin_phi1 = b->rho2 = b->sin_phi2 = 0;
    if (std::fabs(phi1) >= small) {
        b->rho1 = parallel_radius(b, phi1);
        b->sin_phi1 = std::sin(phi1);
    }
    if (std::fabs(phi2) >= small) {
        b->rho2 = parallel_radius(b, phi2);
        b->sin_phi2 = std::sin(phi2);
    }
    // The true-scale meridian's points on the bounding parallels, each found as the forward
    // finds it: on a parallel at the equator the meridian is a straight line of length a dlam.
    double x1 = a * dls, y1 = 0, x2 = a * dls, y2 = 0;
    if (std::fabs(phi1) >= small) {
        x1 = b->rho1 * std::sin(dls * b->sin_phi1);
        y1 = b->rho1 * (1.0 - std::cos(dls * b->sin_phi1));
    }
    if (std::fabs(phi2) >= small) {
        x2 = b->rho2 * std::sin(dls * b->sin_phi2);
        y2 = b->rho2 * (1.0 - std::cos(dls * b->sin_phi2));
    }
    gdt_snyder_init_3_21(b->eccentricity, a, b->meridian);
    b->m1 = gdt_snyder_eqn_3_21(phi1, b->meridian);
    gdt_snyder_init_3_26(b->eccentricity, b->footpoint);
    b->m2 = gdt_snyder_eqn_3_21(phi2, b->meridian);
    const double dm = b->m2 - b->m1;
    const double dx = x2 - x1;
    const double d = std::sqrt(dm * dm - dx * dx) + y1;
    b->y2 = d - y2;
    b->ya = (b->m2 * y1 - b->m1 * d) / dm;
    b->yb = (d - y1) / dm;
    b->xa = (b->m2 * x1 - b->m1 * x2) / dm;
    b->xb = dx / dm;
    b->y1_scratch = 0;
    // Equal bounding parallels (no meridian length between them) or a sheet too short for
    // its true-scale meridians leave the interpolation undefined.
    if (!(std::fabs(dm) > 0) || !std::isfinite(b->ya + b->yb + b->xa + b->xb + b->y2))
        return GDT_PROJ_NO_CONVERGENCE;
    return band;
}

int gdt_modpol_forward(void *block, double lon, double lat, double *x, double *y) {
    auto *b = static_cast<ModpolBlock *>(block);
    const double a = b->radius;
    const double dlam = lon - b->centre_merid;
    if (std::fabs(lat) < small) {
        b->y1_scratch = 0;
        return kestrum::geo::deliver(a * dlam, 0, x, y);
    }
    // The parallel's radius and its meridian distance (the series in sin 2lat and cos 2lat), all
    // from the sine and the cosine of the latitude.
    const double s = std::sin(lat), c = std::cos(lat);
    const double rho = parallel_radius(b, s, c);
    const double s2 = 2 * s * c, c2 = (c - s) * (c + s);
    const double *mc = b->meridian;
    const double m = s2 * (mc[0] + c2 * (mc[1] + c2 * (mc[2] + c2 * mc[3]))) + lat * mc[4];
    const double xb = b->xa + b->xb * m;
    const double yb = b->ya + b->yb * m;
    const double yc = yb - rho + std::copysign(std::sqrt(rho * rho - xb * xb), lat);
    double x1, x2, yt2;
    if (std::fabs(b->first_paral) >= small) {
        x1 = b->rho1 * std::sin(dlam * b->sin_phi1);
        b->y1_scratch = b->rho1 * (1.0 - std::cos(dlam * b->sin_phi1));
    } else {
        b->y1_scratch = 0;
        x1 = a * dlam;
    }
    if (std::fabs(b->second_paral) >= small) {
        x2 = b->rho2 * std::sin(dlam * b->sin_phi2);
        yt2 = b->rho2 * (1.0 - std::cos(dlam * b->sin_phi2)) + b->y2;
    } else {
        x2 = a * dlam;
        yt2 = b->y2;
    }
    // The meridian is the straight line through its points on the two bounding parallels;
    // intersect it with this parallel's circle.
    const double l = (x2 - x1) / (yt2 - b->y1_scratch);
    const double centre = yc + rho;
    const double k = x1 + l * (centre - b->y1_scratch);
    const double w = std::sqrt(rho * rho * (1.0 + l * l) - k * k);
    const double xo = lat > 0 ? (k - l * w) / (1.0 + l * l) : (k + l * w) / (1.0 + l * l);
    const double dy = std::sqrt(rho * rho - xo * xo);
    const double yo = lat > 0 ? centre - dy : centre + dy;
    // Where the meridian misses the parallel the point lies off the sheet's projection.
    return kestrum::geo::deliver(xo, yo, x, y);
}

// The iteration on the forward: the sheet's own updates (the longitude scaled by the easting's
// ratio, the latitude by the northing's from the southern parallel) say when it has converged;
// its steps are quasi-Newton steps (Broyden's), whose slopes start as those the updates imply
// and learn from each forward evaluation, so that fewer evaluations get there.
int gdt_modpol_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<ModpolBlock *>(block);
    const double phi1 = b->first_paral, lam0 = b->centre_merid;
    // The start: the latitude whose meridian distance from the southern parallel is the
    // northing, and the longitude whose parallel arc there is the easting (near the point
    // on a sheet of a few degrees, so that few evaluations follow).
    const double mu = (b->m1 + y) / b->meridian[4];
    double phi = mu + gdt_snyder_eqn_3_35(mu, b->footpoint);
    const double sp = std::sin(phi);
    double lam = lam0 + x * std::sqrt(1 - b->e2 * sp * sp) / (b->radius * std::cos(phi));
    if (!std::isfinite(lam) || !std::isfinite(phi)) {
        lam = x / (b->radius * std::cos(b->second_paral)) + lam0;
        phi = b->second_paral;
    }
    double j[2][2] = {{0, 0}, {0, 0}}; // d(x, y)/d(lam, phi)
    double last_lam = 0, last_phi = 0, last_fx = 0, last_fy = 0;
    for (int iteration = 1;; ++iteration) {
        if (phi < -M_PI_2)
            phi = -M_PI - phi;
        if (phi > M_PI_2)
            phi = M_PI - phi;
        if (lam < b->long_cut - 4 * M_PI || lam > b->long_cut + 5 * M_PI)
            lam = gdt_normal_pi(lam);
        double xf, yf;
        const int status = gdt_modpol_forward(b, lam, phi, &xf, &yf);
        if (status != GDT_PROJ_OK)
            return status;
        const double y1 = b->y1_scratch;
        double phin;
        if (std::fabs(yf - y1) >= small)
            phin = phi1 + (phi - phi1) * (y - y1) / (yf - y1);
        else if (std::fabs(phi - phi1) >= small && std::fabs(y - y1) >= small)
            return GDT_PROJ_NO_CONVERGENCE;
        else
            phin = phi1;
        const double xs = std::fabs(xf) < small ? small : xf;
        const double lamn = lam0 + (lam - lam0) * x / xs;
        if (iteration >= 400)
            return GDT_PROJ_NO_CONVERGENCE;
        if (std::fabs(xf - x) <= 1e-4 && std::fabs(yf - y) <= 1e-4 &&
            std::fabs(phin - phi) <= 1e-12 && std::fabs(lamn - lam) <= 1e-12)
            return kestrum::geo::deliver_geographic(lam, phi, lon, lat);
        const double fx = xf - x, fy = yf - y;
        if (iteration == 1) {
            // The slopes the sheet's updates imply: x proportional to lam - lam0, y - y1 to
            // lat - lat1.
            j[0][0] = std::fabs(lam - lam0) >= small ? xs / (lam - lam0) : b->radius;
            j[1][1] = std::fabs(phi - phi1) >= small ? (yf - y1) / (phi - phi1) : b->radius;
        } else {
            const double dl = lam - last_lam, dp = phi - last_phi;
            const double norm = dl * dl + dp * dp;
            if (norm > 0) {
                const double rx = (fx - last_fx - j[0][0] * dl - j[0][1] * dp) / norm;
                const double ry = (fy - last_fy - j[1][0] * dl - j[1][1] * dp) / norm;
                j[0][0] += rx * dl;
                j[0][1] += rx * dp;
                j[1][0] += ry * dl;
                j[1][1] += ry * dp;
            }
        }
        last_lam = lam;
        last_phi = phi;
        last_fx = fx;
        last_fy = fy;
        const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
        if (std::fabs(det) > 0 && std::isfinite(det)) {
            lam -= (j[1][1] * fx - j[0][1] * fy) / det;
            phi -= (j[0][0] * fy - j[1][0] * fx) / det;
        } else {
            lam = lamn;
            phi = phin;
        }
    }
}

int gdt_modpol_install(void) {
    ModpolBlock &t = templ;
    gdt_proj_create("modpol", &t, sizeof(ModpolBlock));
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    gdt_proj_ins_par("first_paral", &t.first_paral, "d");
    gdt_proj_ins_par("second_paral", &t.second_paral, "d");
    return kestrum::geo::finish_projection(t, gdt_modpol_init, gdt_modpol_forward,
                                           gdt_modpol_backward, GDT_PROJ_MODE_NONE);
}

} // extern "C"
