// Inverse transforms and the curve fitting of the transform editor: the exponential through a
// third point, and the logarithm as its inverse.

#include "transform_points.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/platform/error_codes.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace kestrum::engine;

namespace {

// Builds the inverse of a transform as a new object and fits exponential and logarithmic curves
// through a point. Each inverse starts from swapped_copy, which exchanges the input and output
// limits, and then rewrites the curve's own parameters on that copy, leaving the source as it was.
// eg_undo_trans picks the routine by type. The fitting half works on the unit square: solve_exp
// searches for a rate with y_exp_est, and solve_log reuses it with x and y exchanged.
Transform *swapped_copy(const Transform *t) {
    Transform *copy = nullptr;
    cp_transform_partial(&copy, t);
    std::swap(copy->MinimumInputValue, copy->MinimumOutputValue);
    std::swap(copy->MaximumInputValue, copy->MaximumOutputValue);
    return copy;
}

} // namespace

extern "C" {

int eg_undo_linear_trans(Transform **out, const Transform *t) {
    Transform *copy = swapped_copy(t);
    std::vector<TransformPoint> p = points_of(t);
    for (TransformPoint &q : p)
        std::swap(q.x, q.y);
    // After the swap a falling curve has its x values descending, so the inner points are taken
    // backwards and the ends set to (0,1) and (1,0). Points (0,1), (0.25,0.6), (1,0) become (0,1),
    // (0.6,0.25), (1,0).
    if (trans_is_decreasing(t) && p.size() >= 2) {
        std::vector<TransformPoint> rebuilt;
        rebuilt.push_back({0, 1});
        for (size_t i = p.size() - 2; i >= 1; --i)
            rebuilt.push_back(p[i]);
        rebuilt.push_back({1, 0});
        p = std::move(rebuilt);
    }
    // Keeps x from ever stepping back, the order in which the interval table is built.
    for (size_t i = 1; i < p.size(); ++i)
        p[i].x = std::max(p[i].x, p[i - 1].x);
    set_points(copy, p);
    *out = copy;
    return 0;
}

int eg_undo_exp_trans(Transform **out, const Transform *t) {
    const ExpDef e = *transform_expdef(t);
    Transform *copy = swapped_copy(t);
    df_transform_noalloc(copy, Transform_Logarithmic, 1, 1, 1);
    LogDef *l = transform_logdef(copy);
    // Solving y = B*exp(A*x) + C for x gives ln(y - C)/A - ln(B)/A. With A=2, B=3, C=1 the
    // logarithm gets -1, 0.5 and about -0.549. Finite results need a nonzero A and a positive B.
    l->A = -e.C;
    l->B = 1 / e.A;
    l->C = -std::log(e.B) / e.A;
    calc_scaled_any(copy);
    *out = copy;
    return 0;
}

int eg_undo_log_trans(Transform **out, const Transform *t) {
    const LogDef l = *transform_logdef(t);
    Transform *copy = swapped_copy(t);
    df_transform_noalloc(copy, Transform_Exponential, 1, 1, 1);
    ExpDef *e = transform_expdef(copy);
    // Solving y = B*ln(x + A) + C for x gives exp(-C/B)*exp(y/B) - A, so B must not be zero.
    e->A = 1 / l.B;
    e->B = 1 / std::exp(l.C / l.B);
    e->C = -l.A;
    calc_scaled_any(copy);
    *out = copy;
    return 0;
}

int eg_undo_trans(Transform **out, const Transform *t) {
    *out = nullptr;
    switch (t != nullptr ? t->Type : 0) {
    case Transform_Linear:
        return eg_undo_linear_trans(out, t);
    case Transform_Exponential:
        return eg_undo_exp_trans(out, t);
    case Transform_Logarithmic:
        return eg_undo_log_trans(out, t);
    default:
        return kss_error::invalid_transform_type();
    }
}

double y_exp_est(double rate, double x) {
    if (std::fabs(rate) < 1e-11)
        return 1;
    return (1 - std::exp(rate * x)) / (1 - std::exp(rate));
}

void solve_exp(double x, double y, double *rate, double *scale, double *offset, double tolerance) {
    x = std::max(x, tolerance);
    y = std::max(y, tolerance);
    double r = 0.5, step = 0.1;
    int direction = 0;
    for (int i = 0; i < 100000; ++i) {
        const double gap = y_exp_est(r, x) - y;
        if (std::fabs(gap) <= tolerance)
            break;
        const int want = gap < 0 ? -1 : 1; // below: a smaller rate lifts the curve
        // The step is halved when the search turns round, which closes in on the rate. For the
        // point (0.5, 0.3) the first estimate is about 0.438, too high, so the rate goes from 0.5
        // to 0.6.
        if (direction != 0 && want != direction)
            step /= 2;
        direction = want;
        r += want * step;
    }
    *rate = r;
    *scale = 1 / (std::exp(r) - 1);
    *offset = -*scale;
}

void solve_log(double x, double y, double *shift, double *scale, double *offset) {
    double rate = 0, exp_scale = 0, exp_offset = 0;
    // The exchanged point gives x = s*exp(r*y) + o; for a positive r this turns round into y =
    // ln(x - o)/r - ln(s)/r.
    solve_exp(y, x, &rate, &exp_scale, &exp_offset, 1e-4);
    *shift = -exp_offset;
    if (std::fabs(rate) > 1e-7) {
        *scale = 1 / rate;
        *offset = -std::log(exp_scale) / rate;
    } else {
        *scale = 0;
        *offset = 0;
    }
}

} // extern "C"
