#pragma once
// Instance records and operations of the pseudocylindrical equal-area projections of Eckert on
// the sphere ("eckertiv", "eckertvi"), and what the two share.

#include "kestrum/geo/struct_desc.h"

#include <cmath>

extern "C" {

struct EckertBlock {
    double false_east;
    double false_north;
    double centre_merid;
    double radius;
    double long_cut;
    // Derived by the initialise operation.
    double c1; // x scale
    double c2; // y scale
    double inv_c1, inv_c2;
    double k; // the right-hand side's factor of sin(lat) in the equation for theta
};

int gdt_eckertiv_init(void *block, const char *usgs_text);
int gdt_eckertiv_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_eckertiv_backward(void *block, double x, double y, double *lon, double *lat);
int gdt_eckertvi_init(void *block, const char *usgs_text);
int gdt_eckertvi_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_eckertvi_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"

namespace kestrum::geo {

// Fills the record: the scales of x and y as multiples of the radius, and the factor of sin(lat)
// in the equation for the auxiliary angle.
inline int eckert_init(EckertBlock *b, double c1_per_radius, double c2_per_radius, double k) {
    b->long_cut = b->centre_merid - M_PI;
    b->c1 = c1_per_radius * b->radius;
    b->c2 = c2_per_radius * b->radius;
    b->inv_c1 = 1 / b->c1;
    b->inv_c2 = 1 / b->c2;
    b->k = k;
    return GDT_PROJ_OK;
}

// Newton's method for the auxiliary angle from `theta`: `correction` gives the step to subtract
// at an angle; it fails after 99 corrections. It stops at the first correction of at most 1e-7:
// Newton's steps shrink with the square of the error, so the angle after such a correction is
// within 1e-13 of the root, as close as a further correction of at most 1e-12 would leave it.
template <class Correction> int eckert_theta(double theta, Correction correction, double *out) {
    for (int i = 0; i < 99; ++i) {
        const double c = correction(theta);
        theta -= c;
        if (std::fabs(c) <= 1e-7) {
            *out = theta;
            return GDT_PROJ_OK;
        }
    }
    return GDT_PROJ_NO_CONVERGENCE;
}

// The sine and cosine of an angle a small step below one whose sine and cosine are known: the
// step's cosine and sine by their first terms, exact to rounding for steps up to 1e-7.
inline void sin_cos_after_step(double s, double c, double step, double *sin_out, double *cos_out) {
    const double cs = 1 - step * step / 2;
    *sin_out = s * cs - c * step;
    *cos_out = c * cs + s * step;
}

// (2 + pi/2) less the left side of Eckert IV's equation at theta = pi/2 - delta:
// delta - sin(delta) cos(delta) + 2 (1 - cos(delta)), without the cancellation near a pole; all
// from the sine and cosine of delta / 2, with the sine and cosine of delta given back.
inline double eckertiv_pole_gap(double delta, double *sin_delta, double *cos_delta) {
    const double h = std::sin(delta / 2), g = std::cos(delta / 2);
    *sin_delta = 2 * h * g;
    *cos_delta = (g - h) * (g + h);
    return delta - *sin_delta * *cos_delta + 4 * h * h;
}

// Eckert IV's equation near a pole: the distance delta of theta from the pole at latitude
// |lat|, by Newton's method on eckertiv_pole_gap(delta) = k (1 - sin|lat|), a simple root; with
// delta's sine and cosine.
inline int eckertiv_pole_distance(double k, double abs_lat, double *delta, double *sin_delta,
                                  double *cos_delta) {
    const double h = std::sin(M_PI_4 - abs_lat / 2);
    const double target = 2 * k * h * h; // k (1 - sin|lat|)
    if (target <= 0) {
        *delta = 0;
        *sin_delta = 0;
        *cos_delta = 1;
        return GDT_PROJ_OK;
    }
    // The gap is delta^2 (1 + 2 delta / 3) near the pole: the start takes that into account, and
    // a step below 1e-7 of delta leaves an error below 1e-14 of it (Newton's steps shrink with
    // the square of the error).
    const double r = std::sqrt(target);
    double d = r * (1 - r / 3);
    for (int i = 0; i < 99; ++i) {
        double s, c;
        const double gap = eckertiv_pole_gap(d, &s, &c);
        const double step = (gap - target) / (2 * s * (1 + s));
        if (std::fabs(step) <= 1e-7 * (d - step) || std::fabs(step) <= 1e-15) {
            *delta = d - step;
            sin_cos_after_step(s, c, step, sin_delta, cos_delta);
            return GDT_PROJ_OK;
        }
        d -= step;
    }
    return GDT_PROJ_NO_CONVERGENCE;
}

} // namespace kestrum::geo
