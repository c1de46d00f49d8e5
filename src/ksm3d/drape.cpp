// Polylines draped over a surface's mesh: split wherever they cross a row, a column or a
// diagonal of the mesh, and lifted to the mesh's height there.
#include "drape.h"

#include "surface.h"

#include "kestrum/coords/conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a polyline into one that follows a surface's mesh. World points become mesh positions,
// each segment gathers its crossings together with their place along it, and these are sorted and
// stripped of equal neighbours. The result is turned back into world points, with heights read
// from the mesh, and replaces the caller's array. The splitting itself uses neither the view nor
// the grid, so it can be run on plain positions.
struct Added {
    double t; // the position along the segment, 0 at p and 1 at q
    ksm3d_mesh_point point;
};

} // namespace

std::vector<ksm3d_mesh_point> ksm3d_drape_mesh_positions(const std::vector<ksm3d_mesh_point> &in) {
    if (in.size() < 2)
        return in;
    std::vector<ksm3d_mesh_point> out;
    for (size_t k = 0; k + 1 < in.size(); ++k) {
        const ksm3d_mesh_point p = in[k], q = in[k + 1];
        const double dx = q.x - p.x, dy = q.y - p.y;
        const bool vertical = p.x == q.x;
        // The segment as y = m * x + b; a vertical one has no slope and keeps x fixed instead.
        const double m = vertical ? 0 : dy / dx, b = vertical ? 0 : q.y - m * q.x;
        const long ipx = static_cast<long>(p.x), ipy = static_cast<long>(p.y);
        const long iqx = static_cast<long>(q.x), iqy = static_cast<long>(q.y);
        std::vector<Added> seg;
        // A crossing is kept only where it lies on the segment.
        auto add = [&](double x, double y) {
            if (!std::isfinite(x) || !std::isfinite(y))
                return;
            // Measured along the longer axis, which avoids dividing by a tiny difference: from (1,
            // 2) to (5, 3), x = 3 gives 0.5.
            double t =
                std::fabs(dx) >= std::fabs(dy) ? (dx != 0 ? (x - p.x) / dx : 0) : (y - p.y) / dy;
            if (!(t >= 0 && t <= 1))
                return;
            seg.push_back({t, {x, y}});
        };
        seg.push_back({0, p});
        const long lo_y = std::min(ipy, iqy), hi_y = std::max(ipy, iqy);
        const long lo_x = std::min(ipx, iqx), hi_x = std::max(ipx, iqx);
        if (ipy == iqy) {
            seg.push_back({0, p});
            seg.push_back({1, q});
        } else {
            for (long j = lo_y; j <= hi_y; ++j) {
                if (static_cast<double>(j) < std::min(p.y, q.y))
                    continue;
                const double x = vertical ? p.x : (j - b) / m;
                add(x, static_cast<double>(j));
                // A slope of -1 runs parallel to the diagonals, and m + 1 would be a zero divisor.
                if (vertical || m != -1) {
                    // The diagonal of the cell entered at this row. With m = 1, b = 1.7 and j = 4,
                    // x is 2.3 and d is 7, so the crossing is (2.65, 4.35).
                    const double d = static_cast<double>(static_cast<long>(x) + j + 1);
                    const double xd = vertical ? p.x : (d - b) / (m + 1), yd = d - xd;
                    if (yd > lo_y && yd < hi_y + 1)
                        add(xd, yd);
                }
            }
        }
        if (!vertical)
            for (long i = lo_x; i <= hi_x; ++i) {
                if (static_cast<double>(i) < std::min(p.x, q.x))
                    continue;
                const double y = m * i + b;
                add(static_cast<double>(i), y);
                if (m != -1) {
                    const double d = static_cast<double>(static_cast<long>(y) + i + 1);
                    const double xd = (d - b) / (m + 1), yd = d - xd;
                    if (xd > lo_x && xd < hi_x + 1)
                        add(xd, yd);
                }
            }
        // Other segments leave their end to the next one, which starts with it.
        if (k + 2 == in.size())
            seg.push_back({1, q});
        std::stable_sort(seg.begin(), seg.end(),
                         [](const Added &a, const Added &c) { return a.t < c.t; });
        // A mesh node can be found by both the row and the column loop.
        for (size_t n = 0; n < seg.size(); ++n)
            if (n == 0 || seg[n].point.x != seg[n - 1].point.x ||
                seg[n].point.y != seg[n - 1].point.y)
                out.push_back(seg[n].point);
    }
    return out;
}

// Fewer than two points count as success and stay untouched. Otherwise the old array is freed, so
// no other pointer to it may be used afterwards.
int ksm3d_drape_vec_mesh(KSM3d_view *view, int surface, double **points, int *count, double lift) {
    mri *m = view ? ksm3d_surface(view) : nullptr;
    if (!m || surface < 0 || static_cast<unsigned>(surface) >= m->surface_count || !m->grid_header)
        return 0;
    if (*count < 2)
        return 1;
    std::vector<ksm3d_mesh_point> cells(static_cast<size_t>(*count));
    for (int k = 0; k < *count; ++k) {
        const Dscoord w{(*points)[3 * k], (*points)[3 * k + 1], 0};
        double cx = 0, cy = 0;
        cvt_header_coord_to_cell(m->grid_header, &w, &cx, &cy);
        // Half a cell comes off here and goes back on before cvt_cell_to_coord: cell 3.5 is mesh
        // position 3.
        cells[static_cast<size_t>(k)] = {cx - 0.5, cy - 0.5};
    }
    const std::vector<ksm3d_mesh_point> draped = ksm3d_drape_mesh_positions(cells);
    auto *out = static_cast<double *>(malloc(sizeof(double) * 3 * (draped.size() + 1)));
    for (size_t k = 0; k < draped.size(); ++k) {
        Dscoord w{};
        cvt_cell_to_coord(m->grid_header, draped[k].x + 0.5, draped[k].y + 0.5, &w);
        out[3 * k] = w.x;
        out[3 * k + 1] = w.y;
        // The height lookup counts surfaces from 1, this function from 0.
        out[3 * k + 2] =
            ksm3d_z_value_xycoord_mesh(view, w.x, w.y, static_cast<unsigned>(surface) + 1) + lift;
    }
    free(*points);
    *points = out;
    *count = static_cast<int>(draped.size());
    return 1;
}
