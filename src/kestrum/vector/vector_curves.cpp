// Smooth curves of lines and polygons marked curved: a quadratic B-spline through control points
// that make the curve pass near the object's points, traced by subdivision down to a tolerance of
// a tenth of the object's larger box side; and the smoothed outline of device polygons.

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "vector_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace kestrum::vector;

namespace {

constexpr int kMaxCurvePoints = 250;
// Limits that only non-finite or absurdly spread coordinates reach: the depth of subdivision,
// and the points one curve may have, after which every piece is taken as done.
constexpr int kMaxDepth = 40;
constexpr size_t kMaxTracedPoints = 100000;

struct P {
    double x, y;
};
P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y};
}
P operator*(double k, P a) {
    return {k * a.x, k * a.y};
}

// The curve being traced, with its tolerance: both belong to one call.
struct Tracer {
    double tolerance;
    std::vector<KSVDPoint> out;

    bool near(P a, P b) const {
        return (std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance) ||
               out.size() >= kMaxTracedPoints;
    }
    void emit(P p) { out.push_back({p.x, p.y}); }
    // Traces the piece from p0 to p3 whose control points are a and b: the curve runs through
    // p0, the midpoint of a and b, and p3.
    void piece(P p0, P a, P b, P p3, int depth) {
        for (;;) {
            P m = 0.5 * (a + b);
            if (near(p0, m) || depth >= kMaxDepth)
                emit(m);
            else
                piece(p0, 0.5 * (p0 + a), 0.25 * (3 * a + b), m, depth + 1);
            if (near(m, p3)) {
                emit(p3);
                return;
            }
            p0 = m;
            P next_a = 0.25 * (a + 3 * b);
            b = 0.5 * (b + p3);
            a = next_a;
        }
    }
};

// Solves c[i-1] + 4 c[i] + c[i+1] = r[i] for 0 < i < n - 1 with c[0] and c[n-1] given.
std::vector<P> open_controls(const std::vector<P> &d) {
    size_t n = d.size();
    std::vector<P> c(n), rhs(n);
    std::vector<double> diag(n, 4.0);
    c[0] = d[0];
    c[n - 1] = d[n - 1];
    if (n <= 2)
        return c;
    for (size_t i = 1; i + 1 < n; ++i)
        rhs[i] = 6.0 * d[i];
    rhs[1] = rhs[1] + (-1.0) * c[0];
    rhs[n - 2] = rhs[n - 2] + (-1.0) * c[n - 1];
    // Forward elimination over the inner unknowns 1 .. n-2, then back substitution.
    for (size_t i = 2; i + 1 < n; ++i) {
        double w = 1.0 / diag[i - 1];
        diag[i] -= w;
        rhs[i] = rhs[i] + (-w) * rhs[i - 1];
    }
    c[n - 2] = (1.0 / diag[n - 2]) * rhs[n - 2];
    for (size_t i = n - 2; i-- > 1;)
        c[i] = (1.0 / diag[i]) * (rhs[i] + (-1.0) * c[i + 1]);
    return c;
}

// Solves the cyclic system c[i-1] + 4 c[i] + c[i+1] = 6 d[i], indices modulo n (n > 3), by the
// Sherman-Morrison correction of the plain tridiagonal system.
std::vector<P> closed_controls(const std::vector<P> &d) {
    size_t n = d.size();
    const double gamma = -4.0;
    std::vector<double> diag(n, 4.0);
    diag[0] = 4.0 - gamma;
    diag[n - 1] = 4.0 - 1.0 / gamma;
    auto solve = [&](std::vector<P> r) {
        std::vector<double> dd = diag;
        for (size_t i = 1; i < n; ++i) {
            double w = 1.0 / dd[i - 1];
            dd[i] -= w;
            r[i] = r[i] + (-w) * r[i - 1];
        }
        std::vector<P> x(n);
        x[n - 1] = (1.0 / dd[n - 1]) * r[n - 1];
        for (size_t i = n - 1; i-- > 0;)
            x[i] = (1.0 / dd[i]) * (r[i] + (-1.0) * x[i + 1]);
        return x;
    };
    std::vector<P> rhs(n);
    for (size_t i = 0; i < n; ++i)
        rhs[i] = 6.0 * d[i];
    std::vector<P> y = solve(rhs);
    std::vector<P> u(n, P{0, 0});
    u[0] = {gamma, gamma};
    u[n - 1] = {1.0, 1.0};
    std::vector<P> z = solve(u);
    P vy = y[0] + (1.0 / gamma) * y[n - 1];
    P vz = z[0] + (1.0 / gamma) * z[n - 1];
    std::vector<P> c(n);
    for (size_t i = 0; i < n; ++i)
        c[i] = {y[i].x - vy.x / (1.0 + vz.x) * z[i].x, y[i].y - vy.y / (1.0 + vz.y) * z[i].y};
    return c;
}

void open_curve(Tracer &t, const std::vector<P> &d) {
    size_t n = d.size();
    if (n < 2)
        return;
    if (n == 2) {
        t.emit(d[0]);
        t.emit(d[1]);
        return;
    }
    std::vector<P> c = open_controls(d);
    std::vector<P> q;
    q.push_back(c[0]);
    for (size_t i = 1; i + 1 < n; ++i) {
        q.push_back((1.0 / 3.0) * (c[i - 1] + 2 * c[i]));
        q.push_back((1.0 / 3.0) * (2 * c[i] + c[i + 1]));
    }
    q.push_back(c[n - 1]);
    size_t m = q.size();
    auto mid = [&](size_t k) { return 0.5 * (q[k] + q[k + 1]); };
    t.emit(q[0]);
    t.piece(q[0], mid(0), 0.25 * (3 * q[1] + q[2]), mid(1), 0);
    for (size_t k = 2; k + 2 < m; ++k)
        t.piece(mid(k - 1), 0.25 * (q[k - 1] + 3 * q[k]), 0.25 * (3 * q[k] + q[k + 1]), mid(k), 0);
    t.piece(mid(m - 3), 0.25 * (q[m - 3] + 3 * q[m - 2]), mid(m - 2), q[m - 1], 0);
}

void closed_curve(Tracer &t, const std::vector<P> &d) {
    size_t n = d.size();
    if (n <= 3) {
        for (size_t i = 0; i < std::min<size_t>(n, 2); ++i)
            t.emit(d[i]);
        return;
    }
    std::vector<P> c = closed_controls(d);
    std::vector<P> q;
    for (size_t i = 0; i < n; ++i) {
        const P &a = c[i], &b = c[(i + 1) % n];
        q.push_back((1.0 / 3.0) * (2 * a + b));
        q.push_back((1.0 / 3.0) * (a + 2 * b));
    }
    q.push_back(q[0]);
    size_t m = q.size(); // 2n + 1
    q.push_back(q[1]);   // q[m]
    auto mid = [&](size_t k) { return 0.5 * (q[k] + q[k + 1]); };
    t.emit(mid(0));
    for (size_t i = 2; i <= m; ++i)
        t.piece(mid(i - 2), 0.25 * (q[i - 2] + 3 * q[i - 1]), 0.25 * (3 * q[i - 1] + q[i]),
                mid(i - 1), 0);
}

void clear_curve(VectorObject *o) {
    if (o->poly.ncurve > 0 || o->poly.curve)
        safe_free(o->poly.curve);
    o->poly.curve = nullptr;
    o->poly.ncurve = 0;
}

// Consecutive equal points become one; a polygon's last point equal to its first is dropped.
void remove_duplicates(VectorObject *o) {
    int n = o->poly.npts, kept = 0;
    KSVDPoint *p = o->poly.pts;
    for (int i = 0; i < n; ++i)
        if (kept == 0 || p[i].x != p[kept - 1].x || p[i].y != p[kept - 1].y)
            p[kept++] = p[i];
    if (o->type == VOBJ_POLYGON && kept > 1 && p[kept - 1].x == p[0].x && p[kept - 1].y == p[0].y)
        --kept;
    o->poly.npts = kept;
}

} // namespace

extern "C" {

int v_set_spline(VectorObject *object, int coordtype, int on) {
    if (!object || (object->type != VOBJ_POLY && object->type != VOBJ_POLYGON))
        return kss_error::invalid_vector_object();
    clear_curve(object);
    if (on && object->poly.npts > kMaxCurvePoints)
        on = 0;
    if (!on) {
        object->poly.curved = 0;
        return object->type == VOBJ_POLYGON ? v_set_bounds(object, coordtype) : 0;
    }
    remove_duplicates(object);
    double t =
        std::max(std::fabs(object->x1 - object->x2), std::fabs(object->y1 - object->y2)) / 10;
    Tracer tracer{t > 0 ? t : 100.0, {}};
    tracer.out.reserve(101);
    std::vector<P> d;
    d.reserve(static_cast<size_t>(object->poly.npts));
    for (int i = 0; i < object->poly.npts; ++i)
        d.push_back({object->poly.pts[i].x, object->poly.pts[i].y});
    if (object->type == VOBJ_POLYGON)
        closed_curve(tracer, d);
    else
        open_curve(tracer, d);
    if (!tracer.out.empty()) {
        size_t bytes = tracer.out.size() * sizeof(KSVDPoint);
        object->poly.curve = static_cast<KSVDPoint *>(malloc_or_die(bytes));
        memcpy(object->poly.curve, tracer.out.data(), bytes);
        object->poly.ncurve = static_cast<int32_t>(tracer.out.size());
    }
    return object->type == VOBJ_POLYGON ? v_set_bounds(object, coordtype) : 0;
}

int16_t *v_add_polygon(int *count, int origin_x, int origin_y, int n, int16_t *points) {
    thread_local std::vector<int16_t> outline;
    outline.clear();
    *count = 0;
    if (n < 2 || !points)
        return outline.data();
    points[2 * n] = points[2];
    points[2 * n + 1] = points[3];
    auto at = [&](int k) {
        return P{static_cast<double>(points[2 * k] - origin_x),
                 static_cast<double>(points[2 * k + 1] - origin_y)};
    };
    Tracer tracer{9.0, {}};
    P start = 0.5 * (at(0) + at(1));
    tracer.emit({std::trunc(start.x), std::trunc(start.y)});
    for (int k = 1; k < n; ++k) {
        P s = 0.5 * (at(k - 1) + at(k)), c = at(k), e = 0.5 * (at(k) + at(k + 1));
        tracer.piece(s, 0.5 * (s + c), 0.5 * (c + e), e, 0);
    }
    for (size_t i = 0; i < tracer.out.size(); ++i) {
        bool first = i == 0;
        auto round = [&](double v) {
            return static_cast<int16_t>(first ? v : static_cast<double>(std::lround(v)));
        };
        outline.push_back(round(tracer.out[i].x));
        outline.push_back(round(tracer.out[i].y));
    }
    *count = static_cast<int>(tracer.out.size());
    return outline.data();
}

} // extern "C"
