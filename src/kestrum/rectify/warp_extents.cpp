// Default output extents of a rectification for each warp type: the input image's outline
// carried into the output space (polynomial, map-to-map, rotation, orthorectification), or the
// control points themselves (triangulation).

#include "kestrum/rectify/warp_extents.h"

#include "header_access.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/cpu_features.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"
#include "kestrum/rectify/polywarp.h"
#include "ortho_internal.h"
#include "warp_fit.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <vector>

using namespace kestrum::rectify;

namespace {

constexpr double kPi = 3.141592653589793;

// Extents grown point by point; in a RAW space y grows down the image.
struct Bounds {
    bool raw;
    double tlx, tly, brx, bry;
    explicit Bounds(bool raw_space)
        : raw(raw_space), tlx(DBL_MAX), tly(raw_space ? DBL_MAX : -DBL_MAX), brx(-DBL_MAX),
          bry(raw_space ? -DBL_MAX : DBL_MAX) {}
    void add(double x, double y) {
        tlx = std::fmin(tlx, x);
        brx = std::fmax(brx, x);
        if (raw) {
            tly = std::fmin(tly, y);
            bry = std::fmax(bry, y);
        } else {
            tly = std::fmax(tly, y);
            bry = std::fmin(bry, y);
        }
    }
    bool complete() const {
        return tlx != DBL_MAX && brx != -DBL_MAX && std::fabs(tly) != DBL_MAX &&
               std::fabs(bry) != DBL_MAX;
    }
    void write(double *a, double *b, double *c, double *d) const {
        *a = tlx;
        *b = tly;
        *c = brx;
        *d = bry;
    }
};

bool is_raw_type(const CoordSpace *space) {
    return space && space->coordinate_type == CoordSys_RAW;
}

// Calls visit(x, y) for every position of the outline of a w x h area, step apart, from the
// lower bounds while not beyond the upper ones: top, right, bottom and left edges. Stops at the
// first nonzero result and returns it.
template <typename Visit>
int walk_outline(double x0, double y0, double x1, double y1, double step, const Visit &visit) {
    for (double x = x0; x <= x1; x += step)
        if (int rc = visit(x, y0))
            return rc;
    for (double y = y0; y <= y1; y += step)
        if (int rc = visit(x1, y))
            return rc;
    for (double x = x0; x <= x1; x += step)
        if (int rc = visit(x, y1))
            return rc;
    for (double y = y0; y <= y1; y += step)
        if (int rc = visit(x0, y))
            return rc;
    return 0;
}

// KSMpoly_cvt_cell_to_coord_approx with the default start point and the non-LL flag set, for
// many cells of one warp: the order, the start point, the coefficient set and the eastings space
// of a latitude/longitude warp, which do not change from cell to cell, are worked out once.
class OutlineInverse {
  public:
    explicit OutlineInverse(WarpControl *w)
        : w_(w), order_(usable_order(w)), raw_(w->CoordinateSpace.coordinate_type == CoordSys_RAW),
          ll_(w->CoordinateSpace.coordinate_type == CoordSys_LL) {
        if (order_ == 0)
            return;
        for (int i = 0; i < w->NrControlPoints; ++i)
            if (w->ControlPoints[i].On) {
                sx_ = w->ControlPoints[i].ToX;
                sy_ = raw_ ? w->ControlPoints[i].ToY : -w->ControlPoints[i].ToY;
                break;
            }
        count_ = coefficient_count(order_);
        std::memcpy(base_, coefficient_set(w, order_), sizeof(double) * count_);
        prepare_start();
        if (ll_) {
            cp_coordspace_noalloc(&en_, &w->CoordinateSpace);
            en_.coordinate_type = CoordSys_EN;
        }
    }
    ~OutlineInverse() {
        if (ll_ && order_ != 0)
            ef_coordspace_contents(&en_);
    }
    OutlineInverse(const OutlineInverse &) = delete;
    OutlineInverse &operator=(const OutlineInverse &) = delete;

    // The inversion alone (for latitude/longitude before the conversion to eastings): touches
    // nothing shared, so that several threads may run it on one warp at once.
    bool invert(double cell_x, double cell_y, double *x, double *y) const {
        double set[20];
        std::memcpy(set, base_, sizeof(double) * count_);
        set[0] -= cell_x;
        set[count_ / 2] -= cell_y;
        // invert_warp(set, count, start, 50 iterations, 1e-8), its first iteration taken here:
        // at the start point only the constant terms depend on the cell, so the other terms and
        // the derivatives are those worked out once. The sums run in the same order.
        double u, v;
        start_value(set[0], set[count_ / 2], &u, &v);
        const double e = u * u + v * v;
        double fx = sx_, fy = sy_;
        if (!(std::isfinite(e) && (e == 0.0 || std::fabs(e) >= DBL_MIN) && e <= 1e-8)) {
            double dx = start_dudy_ * v - start_dvdy_ * u;
            double dy = start_dvdx_ * u - start_dudx_ * v;
            if (std::fabs(start_det_) > 1e-12) {
                dx /= start_det_;
                dy /= start_det_;
            }
            if (invert_warp(set, count_, sx_ + dx, sy_ + dy, &fx, &fy, 49, 1e-8) != 0)
                return false;
        }
        *x = fx;
        *y = raw_ ? fy : -fy;
        return true;
    }

    int operator()(double cell_x, double cell_y, double *x, double *y) const {
        if (order_ == 0)
            return kss_error::control_points_required();
        double fx = 0.0, fy = 0.0;
        if (!invert(cell_x, cell_y, &fx, &fy))
            return kss_error::cannot_solve_equation();
        if (!ll_) {
            *x = fx;
            *y = fy;
            return 0;
        }
        const Dscoord point{fx, fy, 0.0};
        Dscoord out{};
        const int rc = cvt_coord_to_coord(&w_->CoordinateSpace, &point, &en_, &out);
        if (rc == 0) {
            *x = out.x;
            *y = out.y;
        }
        return rc;
    }
    int order() const { return order_; }
    bool pure() const { return order_ != 0 && !ll_; }
    bool raw() const { return raw_; }
    int count() const { return count_; }
    const double *coefficients() const { return base_; }
    double start_x() const { return sx_; }
    double start_y() const { return sy_; }

  private:
    // The terms of warp_xy at the start point other than the constants, and the derivatives
    // there (the constants add nothing to them).
    void prepare_start() {
        const double x = sx_, y = sy_;
        if (count_ == 6) {
            for (int k = 0; k < 2; ++k) {
                start_terms_[k][1] = base_[3 * k + 1] * x;
                start_terms_[k][2] = base_[3 * k + 2] * y;
            }
        } else if (count_ == 12) {
            const double xy = x * y, xx = x * x, yy = y * y;
            const double t[6] = {1, x, y, xy, xx, yy};
            for (int k = 0; k < 2; ++k)
                for (int j = 1; j < 6; ++j)
                    start_terms_[k][j] = base_[6 * k + j] * t[j];
        } else {
            const long double X = x, Y = y;
            const long double xy = X * Y, xx = X * X, yy = Y * Y;
            const long double t[10] = {1, X, Y, xy, xx, yy, xx * Y, X * yy, xx * X, yy * Y};
            for (int k = 0; k < 2; ++k)
                for (int j = 1; j < 10; ++j)
                    start_long_[k][j] = base_[10 * k + j] * t[j];
        }
        dfdx_warp(base_, count_, x, y, &start_dudx_, &start_dvdx_);
        dfdy_warp(base_, count_, x, y, &start_dudy_, &start_dvdy_);
        start_det_ = start_dvdy_ * start_dudx_ - start_dudy_ * start_dvdx_;
    }

    void start_value(double cu, double cv, double *u, double *v) const {
        if (count_ == 6) {
            *u = cu + start_terms_[0][1] + start_terms_[0][2];
            *v = cv + start_terms_[1][1] + start_terms_[1][2];
            return;
        }
        if (count_ == 12) {
            double su = cu, sv = cv;
            for (int j = 1; j < 6; ++j) {
                su = su + start_terms_[0][j];
                sv = sv + start_terms_[1][j];
            }
            *u = su;
            *v = sv;
            return;
        }
        long double lu = 0, lv = 0;
        lu += cu * 1.0L;
        lv += cv * 1.0L;
        for (int j = 1; j < 10; ++j) {
            lu += start_long_[0][j];
            lv += start_long_[1][j];
        }
        *u = static_cast<double>(lu);
        *v = static_cast<double>(lv);
    }

    double start_terms_[2][6] = {};
    long double start_long_[2][10] = {};
    double start_dudx_ = 0.0, start_dvdx_ = 0.0, start_dudy_ = 0.0, start_dvdy_ = 0.0;
    double start_det_ = 0.0;
    WarpControl *w_;
    int order_;
    bool raw_, ll_;
    int count_ = 0;
    double base_[20] = {};
    double sx_ = 0.0, sy_ = 0.0;
    CoordSpace en_{};
};

// The number of threads that share a walk of n positions: those the process may run on, at
// most eight, each with at least 1024 positions.
unsigned walk_threads(size_t n) {
    const unsigned cpus = kestrum::cpu::usable_processors();
    const size_t by_size = n / 1024;
    unsigned t = cpus < 8 ? cpus : 8;
    if (by_size < t)
        t = static_cast<unsigned>(by_size);
    return t < 1 ? 1 : t;
}

// The outline walk of a polynomial warp outside latitude/longitude, its positions shared out
// among threads. Bounds are minima and maxima, which do not depend on the order in which the
// positions are taken, so the result is that of the walk in order. False when a position does
// not invert (which ends the walk in order).
bool walk_outline_shared(const OutlineInverse &inverse, double W, double H, double step,
                         Bounds &b) {
    std::vector<double> xs, ys;
    walk_outline(0, 0, W, H, step, [&](double x, double y) {
        xs.push_back(x);
        ys.push_back(y);
        return 0;
    });
    const size_t n = xs.size();
    const unsigned threads = walk_threads(n);
    std::vector<Bounds> parts(threads, Bounds(b.raw));
    std::vector<char> failed(threads, 0);
    auto run = [&](unsigned k) {
        // Each thread grows bounds of its own and stores them once, at the end.
        Bounds own(b.raw);
        const size_t from = n * k / threads, to = n * (k + 1) / threads;
        for (size_t i = from; i < to; ++i) {
            double ox = 0.0, oy = 0.0;
            if (!inverse.invert(xs[i], ys[i], &ox, &oy)) {
                failed[k] = 1;
                return;
            }
            own.add(ox, oy);
        }
        parts[k] = own;
    };
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (unsigned k = 1; k < threads; ++k) {
        try {
            workers.emplace_back(run, k);
        } catch (const std::system_error &) {
            run(k); // no thread to be had: this one takes the share
        }
    }
    run(0);
    for (std::thread &t : workers)
        t.join();
    for (unsigned k = 0; k < threads; ++k) {
        if (failed[k])
            return false;
        if (parts[k].tlx != DBL_MAX) {
            b.add(parts[k].tlx, parts[k].tly);
            b.add(parts[k].brx, parts[k].bry);
        }
    }
    return true;
}

// The outline walk of a polynomial warp of order 2 or 3 outside latitude/longitude, with the
// inversions from the start point run only where they can decide a bound. Every outline cell is
// first inverted cheaply: Newton steps from the previous cell's root on the polynomials taken
// about the start point, in double precision. Where the warp is tame enough over the area the
// walk reaches (the Kantorovich conditions of Newton's method from the start point, with room to
// spare) every inversion from the start point converges, and to the one root within reach, so
// its result lies within a distance eps of the cheap one that is worked out from the conditions
// and the residuals. A cell whose cheap result lies more than 2 eps inside all four cheap bounds
// cannot give a bound; the others are inverted as the walk in order inverts them, and their
// bounds are those of the whole walk. False, with b untouched, when the conditions do not hold
// or the cheap inversion does not settle: the caller then walks every cell.
class BoundedWalk {
  public:
    explicit BoundedWalk(const OutlineInverse &inverse) : inverse_(inverse) {
        const int m = inverse.count() / 2;
        const double *c = inverse.coefficients();
        sx_ = inverse.start_x();
        sy_ = inverse.start_y();
        for (int k = 0; k < 2; ++k) {
            long double t[10] = {};
            for (int j = 0; j < m; ++j)
                t[j] = c[m * k + j];
            centre(t, a_[k]);
        }
    }

    bool run(double W, double H, Bounds &b) {
        // The Jacobian at the start point and the first Newton step to each corner cell, whose
        // largest length bounds that to every outline cell (the step is affine in the cell).
        const double ux = a_[0][1], uy = a_[0][2], vx = a_[1][1], vy = a_[1][2];
        const double det = ux * vy - uy * vx;
        if (!std::isfinite(det) || det == 0.0)
            return false;
        const double beta =
            std::fmax(std::fabs(vy) + std::fabs(uy), std::fabs(vx) + std::fabs(ux)) /
            std::fabs(det);
        double eta = 0.0;
        for (const double cx : {0.0, W})
            for (const double cy : {0.0, H}) {
                const double ru = cx - a_[0][0], rv = cy - a_[1][0];
                eta = std::fmax(eta, std::fabs((vy * ru - uy * rv) / det));
                eta = std::fmax(eta, std::fabs((ux * rv - vx * ru) / det));
            }
        const double R = 2.0 * eta + 1.0;
        // A Lipschitz constant, in the maximum norm, of the Jacobian over the square of half-side
        // R about the start point, taken after the inverse Jacobian at the start point (so that
        // it measures the bend of the warp alone), from bounds of the second derivatives there.
        const double inv[2][2] = {{vy / det, -uy / det}, {-vx / det, ux / det}};
        double omega = 0.0, S = 0.0, Sc = 0.0;
        for (int r = 0; r < 2; ++r) {
            double G[10];
            for (int j = 0; j < 10; ++j)
                G[j] = inv[r][0] * a_[0][j] + inv[r][1] * a_[1][j];
            const double gxx =
                2 * std::fabs(G[4]) + (2 * std::fabs(G[6]) + 6 * std::fabs(G[8])) * R;
            const double gxy = std::fabs(G[3]) + 2 * (std::fabs(G[6]) + std::fabs(G[7])) * R;
            const double gyy =
                2 * std::fabs(G[5]) + (2 * std::fabs(G[7]) + 6 * std::fabs(G[9])) * R;
            omega = std::fmax(omega, gxx + 2 * gxy + gyy);
        }
        // The size of the terms over the square, before and after centring, which bounds the
        // rounding of the evaluation from the start point (extended precision), of the centred
        // coefficients and of the cheap evaluation.
        const double ax = std::fabs(sx_) + R, ay = std::fabs(sy_) + R;
        const int m = inverse_.count() / 2;
        const double *c = inverse_.coefficients();
        const double mag[10] = {1,       ax,           ay,           ax * ay,      ax * ax,
                                ay * ay, ax * ax * ay, ax * ay * ay, ax * ax * ax, ay * ay * ay};
        const double cmag[10] = {1,     R,         R,         R * R,     R * R,
                                 R * R, R * R * R, R * R * R, R * R * R, R * R * R};
        for (int k = 0; k < 2; ++k) {
            double sum = 0.0, csum = 0.0;
            for (int j = 0; j < m; ++j)
                sum += std::fabs(c[m * k + j]) * mag[j];
            for (int j = 0; j < 10; ++j)
                csum += std::fabs(a_[k][j]) * cmag[j];
            S = std::fmax(S, sum);
            Sc = std::fmax(Sc, csum);
        }
        const double h = omega * eta, q = omega * R;
        const double noise = 4e-18 * S + 1e-14 * Sc;
        if (!(h <= 0.4 && q <= 0.85 && noise <= 1e-6))
            return false;

        // The walk's four edges, each a row of cells one apart: cell i of the walk (the walk
        // counts from 0 in steps of 1, which is exact).
        const size_t nx = W >= 0 ? static_cast<size_t>(std::floor(W)) + 1 : 0;
        const size_t ny = H >= 0 ? static_cast<size_t>(std::floor(H)) + 1 : 0;
        const size_t edge_end[4] = {nx, nx + ny, 2 * nx + ny, 2 * nx + 2 * ny};
        auto cell_at = [&](size_t i, double *x, double *y) {
            if (i < edge_end[0]) {
                *x = static_cast<double>(i);
                *y = 0.0;
            } else if (i < edge_end[1]) {
                *x = W;
                *y = static_cast<double>(i - edge_end[0]);
            } else if (i < edge_end[2]) {
                *x = static_cast<double>(i - edge_end[1]);
                *y = H;
            } else {
                *x = 0.0;
                *y = static_cast<double>(i - edge_end[2]);
            }
        };
        std::vector<Sample> samples;
        samples.reserve(edge_end[3] / kStride + 8);
        // Samples every kStride cells of each edge and at its last cell.
        size_t from = 0;
        for (const size_t to : edge_end) {
            for (size_t i = from; i < to; i += kStride)
                samples.push_back({i, 0.0, 0.0});
            if (to > from && (to - 1 - from) % kStride != 0)
                samples.push_back({to - 1, 0.0, 0.0});
            from = to;
        }

        // Each sample takes Newton steps from the previous sample's result, with the values
        // and derivatives there, until its residual is at most 1e-4 cells. The samples are cut
        // into lanes, each begun from the start point, that are taken side by side so that
        // their steps overlap.
        constexpr int kLanes = 8;
        struct Lane {
            double dx, dy, f[2][3];
            size_t at, end;
        };
        Lane lanes[kLanes];
        const size_t n = samples.size();
        size_t longest = 0;
        for (int j = 0; j < kLanes; ++j) {
            Lane &l = lanes[j];
            l.dx = l.dy = 0.0;
            eval(0.0, 0.0, l.f);
            l.at = n * j / kLanes;
            l.end = n * (j + 1) / kLanes;
            longest = l.end - l.at > longest ? l.end - l.at : longest;
        }
        double worst = 0.0;
        bool settled = true;
        const bool raw = inverse_.raw();
        auto advance = [&](Lane &l, Sample &k) {
            double cx = 0.0, cy = 0.0;
            cell_at(k.index, &cx, &cy);
            for (int it = 0;; ++it) {
                const double ru = l.f[0][0] - cx, rv = l.f[1][0] - cy;
                const double au = std::fabs(ru), av = std::fabs(rv);
                const double r = au > av ? au : av;
                if (it > 0 && r <= 1e-4) {
                    worst = r > worst ? r : worst;
                    break;
                }
                if (it == 30 || !std::isfinite(r)) {
                    settled = false;
                    return;
                }
                const double d = 1.0 / (l.f[0][1] * l.f[1][2] - l.f[0][2] * l.f[1][1]);
                l.dx -= (l.f[1][2] * ru - l.f[0][2] * rv) * d;
                l.dy -= (l.f[0][1] * rv - l.f[1][1] * ru) * d;
                eval(l.dx, l.dy, l.f);
            }
            if (!(std::fabs(l.dx) <= R && std::fabs(l.dy) <= R))
                settled = false;
            const double px = sx_ + l.dx, py = sy_ + l.dy;
            k.ox = px;
            k.oy = raw ? py : -py;
        };
        for (size_t i = 0; i < longest && settled; ++i)
            for (Lane &l : lanes)
                if (l.at + i < l.end)
                    advance(l, samples[l.at + i]);
        if (!settled)
            return false;
        // Two points of the square whose images differ by r lie at most kappa r apart, kappa =
        // beta / (1 - q): a result from the start point is off by at most 1e-4 cells (its
        // tolerance) and a sample's cheap result by its residual, each plus the rounding. Along
        // an edge the root moves with the cell with a second derivative of at most
        // omega kappa^2 / (1 - q), so between two samples s cells apart it leaves the chord by at
        // most that times s^2 / 8.
        const double kappa = beta / (1.0 - q);
        const double bend = omega * kappa * kappa / (1.0 - q) * (kStride * kStride / 8.0);
        const double eps = (kappa * (1e-4 + worst + 2 * noise) + bend) * 1.01 +
                           1e-15 * (std::fabs(sx_) + std::fabs(sy_) + R);
        double lox = DBL_MAX, hix = -DBL_MAX, loy = DBL_MAX, hiy = -DBL_MAX;
        for (const Sample &k : samples) {
            lox = k.ox < lox ? k.ox : lox;
            hix = k.ox > hix ? k.ox : hix;
            loy = k.oy < loy ? k.oy : loy;
            hiy = k.oy > hiy ? k.oy : hiy;
        }
        const double margin = 2 * eps;
        lox += margin;
        hix -= margin;
        loy += margin;
        hiy -= margin;
        // A stretch between two samples of one edge can hold a bound only when one of its ends
        // comes within the margin of that bound; its cells are then inverted as the walk does.
        Bounds exact(b.raw);
        auto inside = [&](const Sample &k) {
            return k.ox > lox && k.ox < hix && k.oy > loy && k.oy < hiy;
        };
        size_t done = 0; // cells before this one are inverted or passed
        bool ok = true;
        auto invert_cells = [&](size_t first, size_t last) {
            for (size_t i = first > done ? first : done; i <= last && ok; ++i) {
                double cx = 0.0, cy = 0.0, x = 0.0, y = 0.0;
                cell_at(i, &cx, &cy);
                if (!inverse_.invert(cx, cy, &x, &y))
                    ok = false;
                else
                    exact.add(x, y);
            }
            done = last + 1 > done ? last + 1 : done;
        };
        size_t at = 0;
        for (const size_t to : edge_end) {
            for (; at < samples.size() && samples[at].index < to && ok; ++at) {
                const Sample &k = samples[at];
                const bool last = at + 1 == samples.size() || samples[at + 1].index >= to;
                if (last) {
                    if (!inside(k))
                        invert_cells(k.index, k.index);
                } else if (!inside(k) || !inside(samples[at + 1])) {
                    invert_cells(k.index, samples[at + 1].index);
                }
            }
        }
        if (!ok)
            return false;
        b = exact;
        return true;
    }

  private:
    static constexpr int kStride = 8;
    struct Sample {
        size_t index;  // of its cell
        double ox, oy; // its cheap inversion, as the walk gives it
    };

    // The coefficients of one polynomial (terms 1, X, Y, XY, X^2, Y^2, X^2 Y, X Y^2, X^3, Y^3)
    // about the start point: its value and derivatives there over the factorials.
    void centre(const long double t[10], double out[10]) const {
        const long double x = sx_, y = sy_;
        out[0] = static_cast<double>(t[0] + t[1] * x + t[2] * y + t[3] * x * y + t[4] * x * x +
                                     t[5] * y * y + t[6] * x * x * y + t[7] * x * y * y +
                                     t[8] * x * x * x + t[9] * y * y * y);
        out[1] = static_cast<double>(t[1] + t[3] * y + 2 * t[4] * x + 2 * t[6] * x * y +
                                     t[7] * y * y + 3 * t[8] * x * x);
        out[2] = static_cast<double>(t[2] + t[3] * x + 2 * t[5] * y + t[6] * x * x +
                                     2 * t[7] * x * y + 3 * t[9] * y * y);
        out[3] = static_cast<double>(t[3] + 2 * t[6] * x + 2 * t[7] * y);
        out[4] = static_cast<double>(t[4] + t[6] * y + 3 * t[8] * x);
        out[5] = static_cast<double>(t[5] + t[7] * x + 3 * t[9] * y);
        out[6] = static_cast<double>(t[6]);
        out[7] = static_cast<double>(t[7]);
        out[8] = static_cast<double>(t[8]);
        out[9] = static_cast<double>(t[9]);
    }

    // Value and first derivatives of both polynomials at the offset (dx, dy).
    void eval(double dx, double dy, double f[2][3]) const {
        const double xx = dx * dx, yy = dy * dy, xy = dx * dy;
        for (int k = 0; k < 2; ++k) {
            const double *A = a_[k];
            f[k][0] = ((A[0] + A[1] * dx) + (A[2] * dy + A[3] * xy)) + (A[4] * xx + A[5] * yy) +
                      ((A[6] * dy + A[8] * dx) * xx + (A[7] * dx + A[9] * dy) * yy);
            f[k][1] =
                (A[1] + A[3] * dy) + (2 * A[4] * dx + 2 * A[6] * xy) + (A[7] * yy + 3 * A[8] * xx);
            f[k][2] =
                (A[2] + A[3] * dx) + (2 * A[5] * dy + A[6] * xx) + (2 * A[7] * xy + 3 * A[9] * yy);
        }
    }

    const OutlineInverse &inverse_;
    double sx_ = 0.0, sy_ = 0.0;
    double a_[2][10] = {};
};

// Restores a warp control's WarpOrder when it goes out of scope.
struct OrderOverride {
    WarpControl *w;
    int32_t saved;
    OrderOverride(WarpControl *warp, int32_t order) : w(warp), saved(warp->WarpOrder) {
        w->WarpOrder = order;
    }
    ~OrderOverride() { w->WarpOrder = saved; }
};

// The polynomial extents, with the fit first or on the sets as they are.
int poly_extents(DatasetHeader *h, bool fit, double *tlx, double *tly, double *brx, double *bry) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    if (fit)
        if (int rc = KSMpoly_calc_coeffs(h))
            return rc;
    const CoordSpace &cs = w->CoordinateSpace;
    Bounds b(is_raw_type(&cs));
    const double W = h->rasterinfo.NrOfCellsPerLine, H = h->rasterinfo.NrOfLines;
    // A first-order warp outside latitude/longitude is affine: the outline's image is the
    // parallelogram of its corners, whose bounds the corners give.
    const OutlineInverse inverse(w);
    const bool affine = inverse.order() == 1 && cs.coordinate_type != CoordSys_LL;
    const double step = affine ? std::fmax(W, H) : 1.0;
    int walked = 0;
    if (inverse.pure() && !affine && BoundedWalk(inverse).run(W, H, b)) {
        // every cell that can decide a bound was inverted from the start point
    } else if (inverse.pure()) {
        if (!walk_outline_shared(inverse, W, H, step, b))
            walked = kss_error::cannot_solve_equation();
    } else {
        walked = walk_outline(0, 0, W, H, step, [&](double x, double y) {
            double ox = 0.0, oy = 0.0;
            const int rc = inverse(x, y, &ox, &oy);
            if (rc == 0)
                b.add(ox, oy);
            return rc;
        });
    }
    if (walked == 0) {
        b.write(tlx, tly, brx, bry);
        return 0;
    }
    // An outline position that does not invert: the control points and the corners of the
    // linear warp instead.
    Bounds fallback(is_raw_type(&cs));
    for (int i = 0; i < w->NrControlPoints; ++i)
        if (w->ControlPoints[i].On)
            fallback.add(w->ControlPoints[i].ToX, w->ControlPoints[i].ToY);
    const double corners[4][2] = {{0, 0}, {0, H}, {W, H}, {W, 0}};
    for (const auto &c : corners) {
        double set[6];
        std::memcpy(set, coefficient_set(w, 1), sizeof set);
        set[0] -= c[0];
        set[3] -= c[1];
        double X, Y;
        if (invert_warp(set, 6, 0, 0, &X, &Y, 50, 1e-8) == 0)
            fallback.add(X, -Y);
    }
    if (cs.coordinate_type == CoordSys_LL) {
        EnSpace en(cs);
        const Dscoord a{fallback.tlx, fallback.tly, 0}, z{fallback.brx, fallback.bry, 0};
        Dscoord ea{}, ez{};
        if (int rc = cvt_any_coord_to_coord(&cs, &a, &en.space, &ea))
            return rc;
        if (int rc = cvt_any_coord_to_coord(&cs, &z, &en.space, &ez))
            return rc;
        fallback.tlx = ea.x;
        fallback.tly = ea.y;
        fallback.brx = ez.x;
        fallback.bry = ez.y;
    }
    fallback.write(tlx, tly, brx, bry);
    return 0;
}

} // namespace

extern "C" {

int KSMpoly_get_default_nonLL_extents(DatasetHeader *h, int, double *tlx, double *tly, double *brx,
                                      double *bry) {
    return poly_extents(h, true, tlx, tly, brx, bry);
}

int KSMpoly_get_fitted_nonLL_extents(DatasetHeader *h, int, double *tlx, double *tly, double *brx,
                                     double *bry) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    // A fit would first bring output x into one turn: where that changes a point, it is done.
    return poly_extents(h, !output_x_normalised(w), tlx, tly, brx, bry);
}

int KSMtri_get_default_nonLL_extents(DatasetHeader *h, int whole, double *tlx, double *tly,
                                     double *brx, double *bry) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    if (w->DoBackGround) {
        OrderOverride linear(w, 1);
        return KSMpoly_get_default_nonLL_extents(h, whole, tlx, tly, brx, bry);
    }
    const CoordSpace *ref = reference_space(h);
    Bounds b(is_raw_type(ref));
    for (int i = 0; w->ControlPoints && i < w->NrControlPoints; ++i) {
        const ControlPoint &p = w->ControlPoints[i];
        if (!p.On)
            continue;
        Dscoord c{p.ToX, p.ToY, p.ToZ};
        if (int rc = point_to_en(ref, &c))
            return rc;
        b.add(c.x, c.y);
    }
    b.write(tlx, tly, brx, bry);
    if (w->ControlPoints == nullptr || w->NrControlPoints < 2)
        return kss_error::control_points_required();
    return 0;
}

int KSMmap_get_default_nonLL_extents(DatasetHeader *h, int, double *tlx, double *tly, double *brx,
                                     double *bry) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    if (w->map_to_map_info == nullptr)
        return kss_error::map_to_map_information_missing();
    const CoordSpace &map = w->map_to_map_info->CoordinateSpace;
    EnSpace target(map);
    Bounds b(is_raw_type(&map));
    const double W = h->rasterinfo.NrOfCellsPerLine, H = h->rasterinfo.NrOfLines;
    if (int rc = walk_outline(0, 0, W, H, 1.0, [&](double x, double y) {
            Dscoord out{};
            const int r = cvt_cell_to_any_coord(h, x, y, &target.space, &out);
            if (r == 0)
                b.add(out.x, out.y);
            return r;
        }))
        return rc;
    b.write(tlx, tly, brx, bry);
    return 0;
}

int KSMrot_get_default_nonLL_extents(DatasetHeader *h, int, double *tlx, double *tly, double *brx,
                                     double *bry) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    HeaderCopy copy(h);
    DatasetHeader *r = copy.h;
    r->coordspace.rotation = w->Rotation * kPi / 180.0 + h->coordspace.rotation;
    const double W = h->rasterinfo.NrOfCellsPerLine, H = h->rasterinfo.NrOfLines;
    const double corners[4][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
    double cells[4][2];
    for (int k = 0; k < 4; ++k) {
        Dscoord c{};
        if (int rc = cvt_cell_to_coord(h, corners[k][0], corners[k][1], &c))
            return rc;
        if (int rc = cvt_coord_to_cell(r, &c, &cells[k][0], &cells[k][1]))
            return rc;
    }
    double min_x = cells[0][0], max_x = cells[0][0], min_y = cells[0][1], max_y = cells[0][1];
    for (const auto &c : cells) {
        min_x = std::fmin(min_x, c[0]);
        max_x = std::fmax(max_x, c[0]);
        min_y = std::fmin(min_y, c[1]);
        max_y = std::fmax(max_y, c[1]);
    }
    // Registration of the rotated grid such that the rotated image lies in non-negative cells.
    r->rasterinfo.RegistrationCellX -= min_x;
    r->rasterinfo.RegistrationCellY -= min_y;
    max_x -= min_x;
    max_y -= min_y;
    Dscoord a{}, z{};
    if (int rc = cvt_cell_to_nonLL_coord(r, 0, 0, &a))
        return rc;
    if (int rc = cvt_cell_to_nonLL_coord(r, max_x, max_y, &z))
        return rc;
    if (r->coordspace.projection && KSS_strcasecmp(r->coordspace.projection, "GEODETIC") == 0 &&
        r->coordspace.coordinate_type == CoordSys_LL) {
        for (double *v : {&a.x, &a.y, &z.x, &z.y})
            *v *= 180.0 / kPi;
    }
    *tlx = a.x;
    *tly = a.y;
    *brx = z.x;
    *bry = z.y;
    return 0;
}

int KSMortho_get_default_nonLL_extents(DatasetHeader *header, int whole, double *tlx, double *tly,
                                       double *brx, double *bry) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    HeaderCopy copy(header);
    DatasetHeader *h = copy.h;
    SensorInfo *sensor = h->rasterinfo.sensor_info;
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    FiducialInfo *f = sensor->fiducial_info;
    if (f == nullptr)
        return kss_error::fiducial_information_required();
    WarpControl *w = h->rasterinfo.warp_control;
    if (w == nullptr)
        return kss_error::warp_control_required();
    if (w->WarpType == Warp_Ortho && w->CoordinateSpace.coordinate_type == CoordSys_LL)
        if (int rc = control_points_to_en(w))
            return rc;
    if (w->WarpType != Warp_OrthoAdvanced) {
        double residual;
        if (int rc = KSMortho_calc_exterior_orientation(h, &residual))
            return rc;
    }
    const GivenOrthoInfo *o = orientation_in_use(w);
    struct Dem {
        WarpControl *w;
        DatasetHeader *header = nullptr;
        RasterHandle *handle = nullptr;
        void **buffers = nullptr;
        ~Dem() { release_dem(w, header, handle, buffers); }
    } dem{w};
    if (int rc = KSMortho_setup_dem_file_to_get_height(w, &dem.header, &dem.handle, &dem.buffers))
        return rc;

    const double W = h->rasterinfo.NrOfCellsPerLine, H = h->rasterinfo.NrOfLines;
    double x0 = 0, y0 = 0, x1 = W, y1 = H;
    if (!whole) {
        // Inside the fiducial marks: each mark on the image edges proposes a bound moved inward
        // from it by a multiple of its distance to that edge; the innermost proposal holds.
        for (int slot = 0; slot < KSS_FIDUCIAL_SLOTS; ++slot) {
            const FiducialPoint *p = f->points[slot];
            if (p == nullptr || !p->IsOn || p->CellX == KSS_UNSET_DOUBLE ||
                p->CellY == KSS_UNSET_DOUBLE || p->OffsetX == KSS_UNSET_DOUBLE ||
                p->OffsetY == KSS_UNSET_DOUBLE)
                continue;
            const double cx = p->CellX, cy = p->CellY;
            const double left_corner = 1.5 * cx, right_corner = cx - 0.5 * (W - cx);
            const double top_corner = 1.5 * cy, bottom_corner = cy - 0.5 * (H - cy);
            switch (slot) {
            case 0: // top-left
                x0 = std::fmax(x0, left_corner);
                y0 = std::fmax(y0, top_corner);
                break;
            case 1: // top-right
                x1 = std::fmin(x1, right_corner);
                y0 = std::fmax(y0, top_corner);
                break;
            case 2: // bottom-left
                x0 = std::fmax(x0, left_corner);
                y1 = std::fmin(y1, bottom_corner);
                break;
            case 3: // bottom-right
                x1 = std::fmin(x1, right_corner);
                y1 = std::fmin(y1, bottom_corner);
                break;
            case 4: // middle-left
                x0 = std::fmax(x0, 2.5 * cx);
                break;
            case 5: // middle-right
                x1 = std::fmin(x1, cx - 2.5 * (W - cx));
                break;
            case 6: // middle-top
                y0 = std::fmax(y0, 2.5 * cy);
                break;
            case 7: // middle-bottom
                y1 = std::fmin(y1, cy - 2.5 * (H - cy));
                break;
            }
        }
    }

    const CoordSpace *ref = reference_space(h);
    Bounds b(is_raw_type(ref));
    bool some_failed = false;
    walk_outline(x0, y0, x1, y1, 10.0, [&](double x, double y) {
        double gx, gy;
        if (KSMortho_cvt_cell_to_coord_approx_fast(sensor, w, x, y, 0, 0, dem.header, dem.handle,
                                                   dem.buffers, &gx, &gy) == 0)
            b.add(gx, gy);
        else
            some_failed = true;
        return 0;
    });
    if (!w->UseAverageHeight && some_failed) {
        // The DEM's own outline, kept where it projects inside the source area.
        const DatasetHeader *d = dem.header;
        const double dw = d->rasterinfo.NrOfCellsPerLine, dh = d->rasterinfo.NrOfLines;
        const int rc = walk_outline(0.5, 0.5, dw - 0.5, dh - 0.5, 10.0, [&](double x, double y) {
            Dscoord g{};
            if (int r = cvt_cell_to_any_coord(d, x, y, &o->CoordinateSpace, &g))
                return r;
            const int r = KSMortho_get_height_from_dem(w, dem.header, dem.handle, dem.buffers, 1,
                                                       nullptr, &g, 1, x, y, &g.z);
            if (r == KSS_ERR_DEM_VALUE_NULL)
                return 0;
            if (r != 0)
                return r;
            double cx, cy;
            if (KSMortho_cvt_any_coord_to_cell(&o->CoordinateSpace, sensor, o, &g, &cx, &cy) == 0 &&
                cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1)
                b.add(g.x, g.y);
            return 0;
        });
        if (rc != 0)
            return rc;
    }
    if (!b.complete())
        return kss_error::internal_error("Error setting default extents");
    b.write(tlx, tly, brx, bry);
    return 0;
}

int KSMrect_get_default_nonLL_extents(DatasetHeader *h, int whole, double *tlx, double *tly,
                                      double *brx, double *bry) {
    WarpControl *w = nullptr;
    if (int rc = warp_of(h, &w))
        return rc;
    switch (w->WarpType) {
    case Warp_Polynomial:
        return KSMpoly_get_default_nonLL_extents(h, whole, tlx, tly, brx, bry);
    case Warp_Triangulated:
        return KSMtri_get_default_nonLL_extents(h, whole, tlx, tly, brx, bry);
    case Warp_Rotation:
        return KSMrot_get_default_nonLL_extents(h, whole, tlx, tly, brx, bry);
    case Warp_Map:
        return KSMmap_get_default_nonLL_extents(h, whole, tlx, tly, brx, bry);
    case Warp_Ortho:
    case Warp_OrthoAdvanced:
        return KSMortho_get_default_nonLL_extents(h, whole, tlx, tly, brx, bry);
    default:
        return kss_error::unsuitable_rectification_type();
    }
}

} // extern "C"
