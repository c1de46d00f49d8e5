// Least-squares fit of the polynomial warps to the enabled ground control points.
//
// Map coordinates are of the order of 10^6 while the cubic terms reach 10^18: normal equations
// in those coordinates lose every digit. The fit therefore runs on centred and scaled
// coordinates and expands the result back to coefficients of the fitting space, which is what
// the coefficient sets hold. A singular system is reported, never stored as coefficients.

#include "warp_fit.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/warp_control.h"
#include "normal_equations.h"
#include "polynomial_terms.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kestrum::rectify {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kMinimumPoints[4] = {0, 3, 6, 10};

// Brings x into (-half, half] by whole turns; values that are not finite stay.
double wrap(double x, double turn) {
    const double half = turn / 2;
    if (!std::isfinite(x))
        return x;
    if (x >= turn)
        x = x >= 64 * turn ? std::fmod(x, turn) : x;
    while (x >= turn)
        x -= turn;
    if (x >= half)
        x -= turn;
    if (x <= -half)
        x = x <= -64 * turn ? std::fmod(x, turn) : x;
    while (x <= -half)
        x += turn;
    return x;
}

// The turn of the output x of a warp control's space (0 when its x does not turn).
double turn_of(const WarpControl *w) {
    const CoordSpace &cs = w->CoordinateSpace;
    if (cs.coordinate_type == CoordSys_LL)
        return kTwoPi;
    if (cs.coordinate_type == CoordSys_EN && cs.projection != nullptr &&
        KSS_strcasecmp(cs.projection, "GEODETIC") == 0)
        return 360.0;
    return 0.0;
}

void normalise_output_x(WarpControl *w) {
    const double turn = turn_of(w);
    if (turn == 0.0 || w->ControlPoints == nullptr)
        return;
    for (int i = 0; i < w->NrControlPoints; ++i)
        w->ControlPoints[i].ToX = wrap(w->ControlPoints[i].ToX, turn);
}

// Solves the m x m system a * x = b for two right-hand sides by Gaussian elimination with
// partial pivoting; false when a pivot falls below a relative threshold (a singular or
// numerically singular system).
bool solve_two(int m, const double *matrix, int stride, const double *bu, const double *bv,
               double *xu, double *xv) {
    double a[10][10], r[10][2];
    double scale = 0.0;
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j)
            a[i][j] = matrix[i * stride + j];
        r[i][0] = bu[i];
        r[i][1] = bv[i];
        scale = std::fmax(scale, std::fabs(a[i][i]));
    }
    const double threshold = scale * 1e-12;
    for (int k = 0; k < m; ++k) {
        int p = k;
        for (int i = k + 1; i < m; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k]))
                p = i;
        if (!(std::fabs(a[p][k]) > threshold))
            return false;
        if (p != k) {
            for (int j = 0; j < m; ++j)
                std::swap(a[k][j], a[p][j]);
            std::swap(r[k][0], r[p][0]);
            std::swap(r[k][1], r[p][1]);
        }
        for (int i = k + 1; i < m; ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j < m; ++j)
                a[i][j] -= f * a[k][j];
            r[i][0] -= f * r[k][0];
            r[i][1] -= f * r[k][1];
        }
    }
    for (int i = m - 1; i >= 0; --i) {
        double su = r[i][0], sv = r[i][1];
        for (int j = i + 1; j < m; ++j) {
            su -= a[i][j] * xu[j];
            sv -= a[i][j] * xv[j];
        }
        xu[i] = su / a[i][i];
        xv[i] = sv / a[i][i];
    }
    for (int i = 0; i < m; ++i)
        if (!std::isfinite(xu[i]) || !std::isfinite(xv[i]))
            return false;
    return true;
}

long double binomial(int n, int k) {
    static const int table[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    return table[n][k];
}

int term_index(int px, int py) {
    for (int k = 0; k < 10; ++k)
        if (kTermPowerX[k] == px && kTermPowerY[k] == py)
            return k;
    return -1;
}

// Coefficients in the fitting space of a polynomial given in X' = (X - cx) / sx,
// Y' = (Y - cy) / sy. The exact expansion is rounded to doubles from the highest degree down,
// and the rounding error e of a term X^a Y^b is carried into the lower terms as
// e * (X^a Y^b - (X - cx)^a (Y - cy)^b): near the control points the rounded set then differs
// from the fit only by e * (X - cx)^a (Y - cy)^b, however large the terms are at the origin.
void expand(int m, const double *scaled, double cx, double cy, double sx, double sy, double *out) {
    long double acc[10] = {};
    // Adds c * (X - cx)^a (Y - cy)^b, expanded, to acc, leaving out the term X^a Y^b itself
    // when `lower_only`.
    auto add_shifted = [&](int a, int b, long double c, bool lower_only) {
        for (int i = 0; i <= a; ++i)
            for (int j = 0; j <= b; ++j) {
                if (lower_only && i == a && j == b)
                    continue;
                acc[term_index(i, j)] += c * binomial(a, i) * binomial(b, j) *
                                         std::pow(-static_cast<long double>(cx), a - i) *
                                         std::pow(-static_cast<long double>(cy), b - j);
            }
    };
    for (int k = 0; k < m; ++k)
        add_shifted(kTermPowerX[k], kTermPowerY[k],
                    scaled[k] / (std::pow(static_cast<long double>(sx), kTermPowerX[k]) *
                                 std::pow(static_cast<long double>(sy), kTermPowerY[k])),
                    false);
    for (int degree = 3; degree >= 0; --degree)
        for (int k = 0; k < m; ++k) {
            const int a = kTermPowerX[k], b = kTermPowerY[k];
            if (a + b != degree)
                continue;
            out[k] = static_cast<double>(acc[k]);
            const long double e = acc[k] - out[k];
            if (e != 0 && degree > 0)
                add_shifted(a, b, -e, true);
        }
}

} // namespace

bool output_x_normalised(const WarpControl *w) {
    const double turn = turn_of(w);
    if (turn == 0.0 || w->ControlPoints == nullptr)
        return true;
    for (int i = 0; i < w->NrControlPoints; ++i) {
        const double x = w->ControlPoints[i].ToX, wrapped = wrap(x, turn);
        // the same value, bit for bit (NaN stays NaN)
        if (std::memcmp(&x, &wrapped, sizeof x) != 0)
            return false;
    }
    return true;
}

int count_enabled_points(const WarpControl *w, int enough) {
    if (w == nullptr || w->ControlPoints == nullptr)
        return 0;
    int n = 0;
    for (int i = 0; i < w->NrControlPoints && n < enough; ++i)
        if (w->ControlPoints[i].On)
            ++n;
    return n;
}

int usable_order(const WarpControl *w) {
    const int n = count_enabled_points(w, kMinimumPoints[3]);
    int order = 0;
    for (int k = 1; k <= 3; ++k)
        if (n >= kMinimumPoints[k] && w->WarpOrder >= k)
            order = k;
    return order;
}

double *coefficient_set(WarpControl *w, int order) {
    double *groups[3] = {w->WarpPolynomialLinear, w->WarpPolynomialQuadratic,
                         w->WarpPolynomialCubic};
    double *set = w->coefficients[order - 1];
    return set != nullptr ? set : groups[order - 1];
}

bool output_x_turns(const WarpControl *w) {
    return turn_of(w) != 0.0;
}

int fit_warp_polynomials(WarpControl *w) {
    // The points are counted before their x is brought into one turn (too few change nothing);
    // in a space whose x does not turn the first pass below counts them.
    const bool turns = output_x_turns(w);
    if (turns) {
        if (count_enabled_points(w, 3) < 3)
            return kss_error::control_points_required();
        normalise_output_x(w);
    }

    // The fit runs on the points themselves, in their order, with no copy of them: a first pass
    // sums the output coordinates and finds their extremes, the last builds the equations.
    const bool raw = w->CoordinateSpace.coordinate_type == CoordSys_RAW;
    const ControlPoint *points = w->ControlPoints;
    const int total = w->NrControlPoints;
    auto fit_y = [raw](const ControlPoint &p) { return raw ? p.ToY : -p.ToY; };
    double cx = 0.0, cy = 0.0;
    double low_x = 0.0, high_x = 0.0, low_y = 0.0, high_y = 0.0;
    bool finite = true;
    int n = 0;
    for (int i = 0; i < total && points != nullptr; ++i) {
        const ControlPoint &p = points[i];
        if (!p.On)
            continue;
        ++n;
        const double x = p.ToX, y = fit_y(p);
        cx += x;
        cy += y;
        finite = finite && std::isfinite(x) && std::isfinite(y);
        if (n == 1) {
            low_x = high_x = x;
            low_y = high_y = y;
        } else {
            low_x = x < low_x ? x : low_x;
            high_x = x > high_x ? x : high_x;
            low_y = y < low_y ? y : low_y;
            high_y = y > high_y ? y : high_y;
        }
    }
    if (n < 3)
        return kss_error::control_points_required();
    for (int order = 1; order <= 3; ++order)
        std::memset(coefficient_set(w, order), 0, sizeof(double) * coefficient_count(order));
    cx /= n;
    cy /= n;
    // The largest distance from the centre: the rounded difference grows with the distance, so
    // it is that of one of the extremes; with a value that is not finite each is looked at.
    double sx = 0.0, sy = 0.0;
    if (finite) {
        sx = std::fmax(std::fabs(low_x - cx), std::fabs(high_x - cx));
        sy = std::fmax(std::fabs(low_y - cy), std::fabs(high_y - cy));
    } else {
        for (int i = 0; i < total; ++i) {
            const ControlPoint &p = points[i];
            if (!p.On)
                continue;
            sx = std::fmax(sx, std::fabs(p.ToX - cx));
            sy = std::fmax(sy, std::fabs(fit_y(p) - cy));
        }
    }
    if (!(sx > 0.0) || !std::isfinite(sx))
        sx = 1.0;
    if (!(sy > 0.0) || !std::isfinite(sy))
        sy = 1.0;

    NormalSums sums;
    for (int i = 0; i < total; ++i) {
        const ControlPoint &p = points[i];
        if (p.On)
            sums.add(p.CellX, p.CellY, (p.ToX - cx) / sx, (fit_y(p) - cy) / sy);
    }
    KSMNormalEquations eq;
    normal_equations_of(sums, eq);
    const double *matrices[4] = {nullptr, eq.M1, eq.M2, eq.M3};
    const double *sides[4] = {nullptr, eq.R1, eq.R2, eq.R3};
    bool failed[4] = {false, false, false, false};
    for (int order = 1; order <= 3 && n >= kMinimumPoints[order]; ++order) {
        const int m = kTermCount[order];
        double su[10], sv[10];
        if (!solve_two(m, matrices[order], 2 * m, sides[order], sides[order] + m, su, sv)) {
            failed[order] = true;
            continue;
        }
        double *set = coefficient_set(w, order);
        expand(m, su, cx, cy, sx, sy, set);
        expand(m, sv, cx, cy, sx, sy, set + m);
    }
    const int asked = w->WarpOrder > 1 ? w->WarpOrder : 1;
    for (int order = 1; order <= 3 && order <= asked; ++order)
        if (failed[order])
            return kss_error::cannot_solve_equation();
    return 0;
}

} // namespace kestrum::rectify
