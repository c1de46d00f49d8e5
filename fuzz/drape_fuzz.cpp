// Arbitrary polylines draped over a small mesh: every point given back lies on its segment, in
// order along the polyline, none is NaN, and no segment gets more points than the mesh rows,
// columns and diagonals it crosses allow.
#include "drape.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<ksm3d_mesh_point> in;
    for (size_t k = 0; k + 4 <= size && in.size() < 16; k += 4) {
        int16_t x = 0, y = 0;
        memcpy(&x, data + k, 2);
        memcpy(&y, data + k + 2, 2);
        in.push_back({x / 2048.0 + 8, y / 2048.0 + 8}); // a mesh of 32 x 32 cells around 8, 8
    }
    const std::vector<ksm3d_mesh_point> out = ksm3d_drape_mesh_positions(in);
    if (in.size() < 2) {
        if (out.size() != in.size())
            abort();
        return 0;
    }
    size_t allowed = 0;
    for (size_t k = 0; k + 1 < in.size(); ++k) {
        const long rows = std::labs(static_cast<long>(in[k].y) - static_cast<long>(in[k + 1].y));
        const long cols = std::labs(static_cast<long>(in[k].x) - static_cast<long>(in[k + 1].x));
        allowed += 4 + 2 * static_cast<size_t>(rows + 1) + 2 * static_cast<size_t>(cols + 1);
    }
    if (out.size() > allowed || out.empty())
        abort();
    // Each point on the current segment, not before the previous point on it, or on a later one.
    size_t seg = 0;
    double last = 0;
    for (const ksm3d_mesh_point &p : out) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            abort();
        for (;; ++seg, last = 0) {
            if (seg + 1 >= in.size())
                abort();
            const ksm3d_mesh_point a = in[seg], b = in[seg + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
            const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
            const bool on =
                std::hypot(ex, ey) <= 1e-6 * (1 + std::sqrt(len2)) && t >= -1e-9 && t <= 1 + 1e-9;
            if (on && t >= last - 1e-9) {
                last = t;
                break;
            }
        }
    }
    return 0;
}
