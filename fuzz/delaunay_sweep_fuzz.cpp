// The triangles of the triangulation warp over arbitrary points (16 bytes each: cell x and
// cell y): repeated, collinear, huge and non-finite positions. Every triangle's corners are
// three distinct input points at three distinct finite positions, and there are at most 2n.
#include "delaunay_sweep.h"

#include "kestrum/records/warp_control.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const size_t n = std::min<size_t>(size / 16, 3000);
    std::vector<ControlPoint> points(n);
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(&points[i].CellX, data + 16 * i, 8);
        std::memcpy(&points[i].CellY, data + 16 * i + 8, 8);
        points[i].On = 1;
    }
    std::vector<ksswarp::TriangleRecord> triangles;
    if (ksswarp::delaunay_triangulate(static_cast<int32_t>(n), points.data(), triangles) != 0)
        return 0;
    if (triangles.size() > 2 * n)
        abort();
    for (const ksswarp::TriangleRecord &t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const int32_t p = t.point[k];
            if (p < 0 || static_cast<size_t>(p) >= n || !std::isfinite(points[p].CellX) ||
                !std::isfinite(points[p].CellY))
                abort();
        }
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) {
                const ControlPoint &pa = points[t.point[a]], &pb = points[t.point[b]];
                if (t.point[a] == t.point[b] || (pa.CellX == pb.CellX && pa.CellY == pb.CellY))
                    abort();
            }
    }
    return 0;
}
