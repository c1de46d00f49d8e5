// Evaluation, derivatives and Newton inversion of polynomial warps. warp_xy runs once per
// output cell of a rectification: it evaluates only the terms of the set it is given and
// allocates nothing.

#include "kestrum/rectify/polywarp.h"

#include <cfloat>
#include <cmath>

namespace {

// Number of terms of one polynomial of a set of count coefficients.
inline int terms_of(int count) {
    int m = count / 2;
    return m > 10 ? 10 : (m < 0 ? 0 : m);
}

} // namespace

extern "C" {

int warp_xy(const double *c, int count, double x, double y, double *u, double *v) {
    // The sums are formed in locals before either output is stored: an output may share
    // memory with the set, and a store before the second sum would force the set to be read
    // again.
    switch (count) {
    case 6: {
        const double su = c[0] + c[1] * x + c[2] * y;
        const double sv = c[3] + c[4] * x + c[5] * y;
        *u = su;
        *v = sv;
        return 0;
    }
    case 12: {
        const double xy = x * y, xx = x * x, yy = y * y;
        const double su = c[0] + c[1] * x + c[2] * y + c[3] * xy + c[4] * xx + c[5] * yy;
        const double sv = c[6] + c[7] * x + c[8] * y + c[9] * xy + c[10] * xx + c[11] * yy;
        *u = su;
        *v = sv;
        return 0;
    }
    default:
        break;
    }
    const int m = terms_of(count);
    if (m < 10) {
        // A set of another size: the terms it has, in order.
        double t[10], su = 0.0, sv = 0.0;
        const double xy = x * y, xx = x * x, yy = y * y;
        const double all[10] = {1, x, y, xy, xx, yy, xx * y, x * yy, xx * x, yy * y};
        for (int k = 0; k < m; ++k)
            t[k] = all[k];
        for (int k = 0; k < m; ++k) {
            su += c[k] * t[k];
            sv += c[m + k] * t[k];
        }
        *u = su;
        *v = sv;
        return 0;
    }
    // In map coordinates of the order of 10^6 the cubic terms reach 10^18 times their
    // coefficients and cancel each other down to a few thousand cells: the sum is formed in
    // extended precision so that it loses no more than the coefficients hold.
    const long double X = x, Y = y;
    const long double xy = X * Y, xx = X * X, yy = Y * Y;
    const long double t[10] = {1, X, Y, xy, xx, yy, xx * Y, X * yy, xx * X, yy * Y};
    long double lu = 0, lv = 0;
    for (int k = 0; k < 10; ++k) {
        lu += c[k] * t[k];
        lv += c[10 + k] * t[k];
    }
    *u = static_cast<double>(lu);
    *v = static_cast<double>(lv);
    return 0;
}

int dfdx_warp(const double *c, int count, double x, double y, double *dudx, double *dvdx) {
    const int m = terms_of(count);
    const double *U = c, *V = c + m;
    // d/dx of 1, X, Y, XY, X^2, Y^2, X^2 Y, X Y^2, X^3, Y^3.
    const double d[10] = {0.0, 1.0, 0.0, y, 2.0 * x, 0.0, 2.0 * x * y, y * y, 3.0 * x * x, 0.0};
    double su = 0.0, sv = 0.0;
    for (int k = 0; k < m; ++k) {
        su += U[k] * d[k];
        sv += V[k] * d[k];
    }
    *dudx = su;
    *dvdx = sv;
    return 0;
}

int dfdy_warp(const double *c, int count, double x, double y, double *dudy, double *dvdy) {
    const int m = terms_of(count);
    const double *U = c, *V = c + m;
    const double d[10] = {0.0, 0.0, 1.0, x, 0.0, 2.0 * y, x * x, 2.0 * x * y, 0.0, 3.0 * y * y};
    double su = 0.0, sv = 0.0;
    for (int k = 0; k < m; ++k) {
        su += U[k] * d[k];
        sv += V[k] * d[k];
    }
    *dudy = su;
    *dvdy = sv;
    return 0;
}

int invert_warp(const double *c, int count, double x0, double y0, double *x, double *y,
                int max_iterations, double tolerance) {
    double px = x0, py = y0;
    for (int i = 0; i < max_iterations; ++i) {
        double u, v;
        warp_xy(c, count, px, py, &u, &v);
        const double e = u * u + v * v;
        // A subnormal squared distance does not count as converged.
        if (std::isfinite(e) && (e == 0.0 || std::fabs(e) >= DBL_MIN) && e <= tolerance) {
            *x = px;
            *y = py;
            return 0;
        }
        double dudx, dvdx, dudy, dvdy;
        dfdx_warp(c, count, px, py, &dudx, &dvdx);
        dfdy_warp(c, count, px, py, &dudy, &dvdy);
        const double det = dvdy * dudx - dudy * dvdx;
        double dx = dudy * v - dvdy * u;
        double dy = dvdx * u - dudx * v;
        // A mirrored image has a negative determinant: its step is divided like any other.
        if (std::fabs(det) > 1e-12) {
            dx /= det;
            dy /= det;
        }
        px += dx;
        py += dy;
    }
    *x = 0.0;
    *y = 0.0;
    return 1;
}

} // extern "C"
