// The line approximator of the fast map-to-map mode.

#include "line_approx.h"

#include "kestrum/platform/cpu_features.h"

#include <algorithm>
#include <cmath>

namespace ksswarp {

namespace {

// The cells between a and b from the straight line between them, several at a time: the ends in
// locals, as the cells written cannot change them.
__attribute__((always_inline)) inline void interpolate_cells(double *xs, double *ys, int a, int b) {
    const double xa = xs[a], ya = ys[a], dx = xs[b] - xa, dy = ys[b] - ya;
    const double span = b - a;
    for (int k = a + 1; k < b; ++k) {
        const double steps = k - a;
        xs[k] = xa + steps * dx / span;
        ys[k] = ya + steps * dy / span;
    }
}

void interpolate_plain(double *xs, double *ys, int a, int b) {
    interpolate_cells(xs, ys, a, b);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four cells to a register where the processor has AVX2; each operation rounds as the plain
// one does, so the cells are the same.
__attribute__((target("avx2"))) void interpolate_avx2(double *xs, double *ys, int a, int b) {
    interpolate_cells(xs, ys, a, b);
}
#endif

// The distance of point (x, y) from the straight line between (xa, ya) and (xb, yb) at weight w,
// as the tests measure it.
inline double off_line(double x, double y, double xa, double ya, double xb, double yb, double w) {
    return std::max(std::fabs(x - ((1 - w) * xa + w * xb)), std::fabs(y - ((1 - w) * ya + w * yb)));
}

} // namespace

LineApproximator::LineApproximator() : interpolate_(interpolate_plain) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kestrum::cpu::has(kestrum::cpu::Feature::avx2))
        interpolate_ = interpolate_avx2;
#endif
}

void LineApproximator::set_geometry(double origin_x, double origin_y, double cell_w,
                                    double cell_h) {
    origin_x_ = origin_x;
    origin_y_ = origin_y;
    cell_w_ = cell_w;
    cell_h_ = cell_h;
}

void LineApproximator::approx_set_transform(PointTransform fn) {
    fn_ = fn;
}

void LineApproximator::approx_set_window(int first_column, int last_column, int first_line,
                                         int last_line) {
    first_column_ = std::min(first_column, last_column);
    last_column_ = std::max(first_column, last_column);
    first_line_ = std::min(first_line, last_line);
    last_line_ = std::max(first_line, last_line);
    n_ = last_column_ - first_column_ + 1;
    next_line_ = first_line_;
    window_set_ = true;
}

int LineApproximator::approx_next_line(double *xs, double *ys, double tolerance) {
    if (fn_ == nullptr || !window_set_)
        return -1;
    if (next_line_ > last_line_) {
        std::fill(xs, xs + n_, 0.0);
        std::fill(ys, ys + n_, 0.0);
        return 1;
    }
    const int l = next_line_++;
    xs_ = xs;
    ys_ = ys;
    tolerance_ = tolerance;
    const double y = origin_y_ - (l + 0.5) * cell_h_;
    return approx_line(origin_x_ + (first_column_ + 0.5) * cell_w_, y,
                       origin_x_ + (last_column_ + 0.5) * cell_w_, y, n_)
               ? 0
               : -1;
}

bool LineApproximator::transform(int k, double *x, double *y) {
    double px = x0_ + k * dx_, py = y0_ + k * dy_, pz = 0.0, zo = 0.0;
    ++transformations_;
    return fn_(&px, &py, &pz, x, y, &zo) == 0;
}

bool LineApproximator::approx_line(double first_x, double first_y, double last_x, double last_y,
                                   int n) {
    x0_ = first_x;
    y0_ = first_y;
    dx_ = n > 1 ? (last_x - first_x) / (n - 1) : 0.0;
    dy_ = n > 1 ? (last_y - first_y) / (n - 1) : 0.0;
    if (!transform(0, &xs_[0], &ys_[0]) || !transform(n - 1, &xs_[n - 1], &ys_[n - 1]))
        return false;
    if (n == 1)
        return true;
    depth_ = 0;
    return approx_subdivide(0, n - 1);
}

bool LineApproximator::approx_subdivide(int a, int b) {
    ++depth_;
    int m = 0;
    bool split = false;
    if (!approx_needs_split(a, b, &m, &split))
        return false;
    if (split) {
        if (!approx_subdivide(a, m) || !approx_subdivide(m, b))
            return false;
    } else {
        interpolate_(xs_, ys_, a, b);
    }
    --depth_;
    return true;
}

// False when a transformation failed.
bool LineApproximator::approx_needs_split(int a, int b, int *middle, bool *split) {
    *split = false;
    if (b == a + 1)
        return true;
    const int m = (a + b) / 2;
    *middle = m;
    const double w = static_cast<double>(m - a) / (b - a);
    // Where the estimates show the middle and the quarter within the tolerance, further than
    // their bounds (twice over, for the rounding of the tests), the exact points would pass the
    // tests too: the cells from a to b are then interpolated, the middle among them, and neither
    // point needs an exact position. The quarter's test takes the estimated middle for the exact
    // one, so that its bound counts as well.
    const int q = (a + m) / 2;
    const double at[2] = {x0_ + m * dx_, x0_ + q * dx_};
    double ex[2], ey[2], bound = 0;
    if (estimate_ != nullptr && dy_ == 0.0 && estimate_(at, y0_, ex, ey, &bound) &&
        off_line(ex[0], ey[0], xs_[a], ys_[a], xs_[b], ys_[b], w) + 2 * bound < tolerance_ &&
        (depth_ > 2 || m == a + 1 ||
         off_line(ex[1], ey[1], xs_[a], ys_[a], ex[0], ey[0],
                  static_cast<double>(q - a) / (m - a)) +
                 4 * bound <
             tolerance_))
        return true;
    if (!transform(m, &xs_[m], &ys_[m]))
        return false;
    const double e = off_line(xs_[m], ys_[m], xs_[a], ys_[a], xs_[b], ys_[b], w);
    if (e > tolerance_) {
        *split = true;
        return true;
    }
    if (depth_ > 2)
        return true;
    return approx_quarter_check(a, m, split);
}

bool LineApproximator::approx_quarter_check(int a, int m, bool *split) {
    if (m == a + 1)
        return true;
    const int q = (a + m) / 2;
    double x = 0, y = 0;
    if (!transform(q, &x, &y))
        return false;
    const double w = static_cast<double>(q - a) / (m - a);
    *split = off_line(x, y, xs_[a], ys_[a], xs_[m], ys_[m], w) > tolerance_;
    return true;
}

} // namespace ksswarp
