// Shaping a piecewise-linear transform's points with the pointer.
#include "trans_edit.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/records/transform.h"

#include <algorithm>

namespace {

// Works out new point lists for adding, dragging and tidying points, on plain vectors and without
// drawing. Each drag step starts again from the list saved at the press; the set of passed points
// is the only memory between steps, and finishing removes those points. Both the search and the
// drag rely on points sorted by x, and indexes refer to the saved list until the drag is finished.
double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

// The nearest neighbour of `from` in direction `step` that is not passed, or -1.
int neighbour(const TransDrag &d, int from, int step) {
    const int n = static_cast<int>(d.start.size());
    for (int i = from + step; i >= 0 && i < n; i += step)
        if (!d.passed.count(i))
            return i;
    return -1;
}

} // namespace

int trans_edit_insert_index(const std::vector<TransformPoint> &p, double u) {
    // The first interval wins where the margins overlap: with x 0, 0.5, 1, a click at 0.505 gives
    // index 1, and trans_edit_insert then moves it to 0.5.
    for (size_t i = 0; i + 1 < p.size(); i++)
        if (p[i].x - 0.01 < u && u < p[i + 1].x + 0.01)
            return static_cast<int>(i) + 1;
    return -1;
}

int trans_edit_insert(std::vector<TransformPoint> &p, double u, double v) {
    const int at = trans_edit_insert_index(p, u);
    if (at < 0)
        return -1;
    // The interval test reaches 0.01 beyond the neighbours: the point stays between them.
    u = std::clamp(clamp01(u), p[static_cast<size_t>(at - 1)].x, p[static_cast<size_t>(at)].x);
    p.insert(p.begin() + at, TransformPoint{u, clamp01(v)});
    return at;
}

std::vector<TransformPoint> trans_edit_drag(TransDrag &d, double u, double v) {
    std::vector<TransformPoint> out = d.start;
    const int n = static_cast<int>(out.size());
    if (d.dragged < 0 || d.dragged >= n)
        return out;
    u = clamp01(u);
    v = clamp01(v);
    if (d.dragged == 0 || d.dragged == n - 1)
        u = d.start[static_cast<size_t>(d.dragged)].x;
    out[static_cast<size_t>(d.dragged)] = {u, v};
    for (int step : {1, -1}) {
        int N = neighbour(d, d.dragged, step);
        if (N < 0)
            continue;
        // Passed: the pointer reached the neighbour after N (never the first or last point).
        for (int NN = neighbour(d, N, step);
             NN >= 0 && (step > 0 ? u >= d.start[static_cast<size_t>(NN)].x
                                  : u <= d.start[static_cast<size_t>(NN)].x);
             NN = neighbour(d, N, step)) {
            d.passed.insert(N);
            N = NN;
        }
        const double nx = d.start[static_cast<size_t>(N)].x;
        // With x 0, 0.3, 0.5, 1 and point 1 dragged to 0.6, point 2 is pushed to 0.6; at 1 the
        // last point is reached and point 2 counts as passed.
        if (step > 0 ? u >= nx : u <= nx)
            out[static_cast<size_t>(N)].x = u;
    }
    for (int i : d.passed)
        out[static_cast<size_t>(i)] = {u, v};
    return out;
}

std::vector<TransformPoint> trans_edit_finish(const TransDrag &d,
                                              const std::vector<TransformPoint> &points) {
    std::vector<TransformPoint> out;
    for (size_t i = 0; i < points.size(); i++)
        if (!d.passed.count(static_cast<int>(i)))
            out.push_back(points[i]);
    // After an erase the index stays, so the next point is tested against the same left neighbour.
    // The first and last points are never tested.
    for (size_t i = 1; i + 1 < out.size();) {
        if (trans_two_points_clustered(&out[i - 1], &out[i], &out[i + 1]))
            out.erase(out.begin() + static_cast<long>(i));
        else
            i++;
    }
    return out;
}
