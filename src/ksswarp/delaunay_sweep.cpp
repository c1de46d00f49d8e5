// The triangles of the triangulation warp from the core library's sweep-line triangulation.

#include "delaunay_sweep.h"

#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/tin.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace ksswarp {

namespace {

struct PositionHash {
    size_t operator()(const std::pair<double, double> &p) const {
        return std::hash<double>()(p.first) * 31 + std::hash<double>()(p.second);
    }
};

} // namespace

int delaunay_triangulate(int32_t n, const ControlPoint *points,
                         std::vector<TriangleRecord> &triangles) {
    triangles.clear();
    // The height of each point carries its index through the sweep; with duplicates removed
    // first, no point is merged and every index comes back exactly.
    std::vector<double> xyz;
    std::unordered_set<std::pair<double, double>, PositionHash> seen;
    for (int32_t i = 0; i < n; ++i) {
        const double x = points[i].CellX, y = points[i].CellY;
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        // +0.0 and -0.0 are one position.
        if (!seen.insert({x == 0.0 ? 0.0 : x, y == 0.0 ? 0.0 : y}).second)
            continue;
        xyz.insert(xyz.end(), {x, y, static_cast<double>(i)});
    }
    TinTriangle *found = nullptr;
    int32_t count = 0, merged = 0;
    const int rc = KSM_triangulate_points(xyz.data(), static_cast<int32_t>(xyz.size() / 3), &found,
                                          &count, &merged);
    if (rc != 0) {
        std::free(found);
        return -1;
    }
    triangles.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        const TinTriangle &t = found[k];
        TriangleRecord &r = triangles[static_cast<size_t>(k)];
        r = TriangleRecord{};
        r.point[0] = static_cast<int32_t>(t.z1);
        r.point[1] = static_cast<int32_t>(t.z2);
        r.point[2] = static_cast<int32_t>(t.z3);
        r.number = k + 1;
    }
    std::free(found);
    return 0;
}

} // namespace ksswarp
