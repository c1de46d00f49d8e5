#pragma once
// Builder of the polynomial normal equations into storage of the caller's.

#include "kestrum/rectify/matrix.h"
#include "polynomial_terms.h"

namespace kestrum::rectify {

// The distinct sums of the three orders' systems: every entry is a sum, over the points in
// order, of a product of two terms (t_i t_j, which is t_j t_i), or of a cell and a term; the
// lower orders' entries and the second block of each are sums of the same products.
struct NormalSums {
    double pair[10][10] = {};
    double side_u[10] = {};
    double side_v[10] = {};

    // Adds the point with cell (u, v) at (x, y) of the fitting space.
    void add(double u, double v, double x, double y) {
        double t[10];
        polynomial_terms(x, y, t);
        for (int i = 0; i < 10; ++i) {
            for (int j = i; j < 10; ++j)
                pair[i][j] += t[i] * t[j];
            side_u[i] += u * t[i];
            side_v[i] += v * t[i];
        }
    }
};

// The normal equations of the three orders from their sums, into eq; printed on the library's
// error stream when KSM_GCP_DEBUG is set.
void normal_equations_of(const NormalSums &sums, KSMNormalEquations &eq);

// The normal equations of the three orders for count points (count >= 1), into eq; printed on
// the library's error stream when KSM_GCP_DEBUG is set.
void build_normal_equations(int count, const double *cells, const double *fits,
                            KSMNormalEquations &eq);

} // namespace kestrum::rectify
