// The triangulation engine: the control points that are on, triangulated by their input
// positions; each triangle placed in the output by its corners' map coordinates with its own
// affine map from output cells to input cells. Cells outside every triangle are null, or come
// from the polynomial of the same points when the background is asked for.

#include "tri_engine.h"

#include "poly_eval.h"
#include "strip_blocks.h"
#include "warp_kernels.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/polywarp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ksswarp {

namespace {

constexpr int kMaxTriangles = 64000;

bool is_geodetic(const CoordSpace *s) {
    return s->projection && std::strcmp(s->projection, "GEODETIC") == 0;
}

struct HeaderHolder {
    DatasetHeader *h = nullptr;
    ~HeaderHolder() { ef_dshdr(h); }
};

// A raster header of cells 1 by 1 registered at (0, 0) in the warp space, in its EN form with
// its own units: map coordinates through it give the corners' positions in output cells.
void make_corner_header(const CoordSpace &warp, DatasetHeader **header) {
    ea_dshdr(header);
    DatasetHeader *h = *header;
    h->DataType = DataType_Raster;
    cp_coordspace_noalloc(&h->coordspace, &warp);
    safe_free(h->coordspace.units);
    h->coordspace.units = strsave("natural");
    if (h->coordspace.coordinate_type == CoordSys_LL)
        h->coordspace.coordinate_type = CoordSys_EN;
    h->coordspace.unit_factor =
        get_meter_factor_from_datum_proj(warp.datum, warp.projection, "natural");
    h->rasterinfo.cellinfo.Xdimension = 1.0;
    h->rasterinfo.cellinfo.Ydimension = 1.0;
}

// The source, target and output corners of a triangle and the bounds of its output corners,
// from the control points that are on (`en`: the warp space with coordinate type EN). 0, or the
// code of a conversion that failed (shown).
int set_triangle_corners(WarpRun &run, const std::vector<ControlPoint> &on, const CoordSpace &en,
                         const DatasetHeader *corner_header, TriangleRecord &t) {
    const CoordSpace &warp = run.from_header->rasterinfo.warp_control->CoordinateSpace;
    const double degrees = 180.0 / M_PI;
    const double f = corner_header->coordspace.unit_factor;
    const bool raw = run.to_header->coordspace.coordinate_type == CoordSys_RAW;
    // Output cell positions of map coordinates: a RAW space's y grows down from the top of the
    // output extents; in other spaces the corner header's y grows down from 0.
    const double ox = run.out_origin_x;
    const double oy = raw ? run.out_y_min : -run.out_origin_y;
    for (int k = 0; k < 3; ++k) {
        const ControlPoint &p = on[static_cast<size_t>(t.point[k])];
        t.source[k][0] = p.CellX;
        t.source[k][1] = p.CellY;
        Dscoord target{p.ToX, p.ToY, 0.0};
        if (warp.coordinate_type == CoordSys_LL) {
            const Dscoord given = target;
            if (int rc = cvt_coord_to_coord(&warp, &given, &en, &target)) {
                show_failure(run, rc);
                return rc;
            }
        }
        t.target[k][0] = target.x;
        t.target[k][1] = target.y;
        double u = 0, v = 0;
        if (int rc = cvt_coord_to_cell(corner_header, &target, &u, &v)) {
            show_failure(run, rc);
            return rc;
        }
        if (is_geodetic(&warp)) {
            t.output[k][0] = (u - ox) / (run.cell_width * degrees);
            t.output[k][1] = (v - oy) / (run.cell_height * degrees);
        } else if (f == 0.0 || f == 1.0) {
            t.output[k][0] = (u - ox) / run.cell_width;
            t.output[k][1] = (v - oy) / run.cell_height;
        } else {
            t.output[k][0] = (u - ox * f) / run.cell_width;
            t.output[k][1] = (v - oy * f) / run.cell_height;
        }
    }
    t.line_max = t.line_min = t.output[0][1];
    t.column_max = t.column_min = t.output[0][0];
    for (int k = 1; k < 3; ++k) {
        t.line_max = std::max(t.line_max, t.output[k][1]);
        t.line_min = std::min(t.line_min, t.output[k][1]);
        t.column_max = std::max(t.column_max, t.output[k][0]);
        t.column_min = std::min(t.column_min, t.output[k][0]);
    }
    return 0;
}

} // namespace

// The affine map of a triangle from its output corners to its source corners, by least squares
// through the Cholesky factor of the normal equations (exact for three corners not on a line).
void solve_triangle_affine(TriangleRecord &t) {
    double N[3][3] = {}, Z[3][2] = {};
    for (int k = 0; k < 3; ++k) {
        const double row[3] = {1.0, t.output[k][0], t.output[k][1]};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                N[i][j] += row[i] * row[j];
            Z[i][0] += row[i] * t.source[k][0];
            Z[i][1] += row[i] * t.source[k][1];
        }
    }
    const double l00 = std::sqrt(N[0][0]);
    const double l10 = N[1][0] / l00, l20 = N[2][0] / l00;
    const double l11 = std::sqrt(N[1][1] - l10 * l10);
    const double l21 = (N[2][1] - l20 * l10) / l11;
    const double l22 = std::sqrt(N[2][2] - (l21 * l21 + l20 * l20));
    double c[2][3];
    for (int col = 0; col < 2; ++col) {
        const double z0 = Z[0][col] / l00;
        const double z1 = (Z[1][col] - l10 * z0) / l11;
        const double z2 = (Z[2][col] - l20 * z0 - z1 * l21) / l22;
        c[col][2] = z2 / l22;
        c[col][1] = (z1 - c[col][2] * l21) / l11;
        c[col][0] = (z0 - l20 * c[col][2] - c[col][1] * l10) / l00;
    }
    t.a0 = c[0][0];
    t.a1 = c[0][1];
    t.a2 = c[0][2];
    t.b0 = c[1][0];
    t.b1 = c[1][1];
    t.b2 = c[1][2];
}

// Marks the block's cells (lines l0 to l1 - 1, columns c0 to c1 - 1) with the number of the
// triangle whose inside holds their centre; a cell on a shared edge keeps the later triangle.
// 0, or 1 when a cell's weights are all negative.
int label_triangles(const WarpRun &run, const std::vector<TriangleRecord> &triangles, int B, int l0,
                    int l1, int c0, int c1, uint16_t *map) {
    for (const TriangleRecord &t : triangles) {
        if (!(t.line_max >= l0 && t.line_min < l1 && t.column_max >= c0 && t.column_min < c1))
            continue;
        const int first_line = std::max(l0, static_cast<int>(std::max(t.line_min, -1.0)));
        const int last_line = std::min(l1 - 1, static_cast<int>(std::min(t.line_max, 2e9)));
        const int first_col = std::max(c0, static_cast<int>(std::max(t.column_min, -1.0)));
        const int last_col = std::min(c1 - 1, static_cast<int>(std::min(t.column_max, 2e9)));
        const double x0 = t.output[0][0], y0 = t.output[0][1], x1 = t.output[1][0],
                     y1 = t.output[1][1], x2 = t.output[2][0], y2 = t.output[2][1];
        const double den = (y2 - y0) * (x1 - x0) - (y1 - y0) * (x2 - x0);
        for (int line = first_line; line <= last_line; ++line) {
            const double yc = line + 0.5;
            for (int col = first_col; col <= last_col; ++col) {
                const double xc = col + 0.5;
                double w0 = ((y2 - yc) * (x1 - xc) - (y1 - yc) * (x2 - xc)) / den;
                double w1 = ((y0 - yc) * (x2 - xc) - (x0 - xc) * (y2 - yc)) / den;
                double w2 = ((x0 - xc) * (y1 - yc) - (y0 - yc) * (x1 - xc)) / den;
                // A weight that is not a number counts as negative.
                if (std::isnan(w0))
                    w0 = -1.0;
                if (std::isnan(w1))
                    w1 = -1.0;
                if (std::isnan(w2))
                    w2 = -1.0;
                if (w0 >= 0 && w1 >= 0 && w2 >= 0) {
                    map[static_cast<size_t>(line - l0) * static_cast<size_t>(B) +
                        static_cast<size_t>(col - c0)] = static_cast<uint16_t>(t.number);
                } else if (w0 < 0 && w1 < 0 && w2 < 0) {
                    warp_message(run, "All barycentric coordinates, are negative: cannot "
                                      "complete triangulation.");
                    return 1;
                }
            }
        }
    }
    return 0;
}

int warp_triangulation(WarpRun &run) {
    DatasetHeader *from = run.from_header;
    DatasetHeader *to = run.to_header;
    const WarpControl *w = from->rasterinfo.warp_control;
    const CoordSpace &warp = w->CoordinateSpace;
    const double degrees = 180.0 / M_PI;
    RasterInfo &r = to->rasterinfo;
    cp_coordspace_noalloc(&to->coordspace, &warp);
    set_output_grid(run, run.out_y_max);
    CoordSpace en{};
    cp_coordspace_noalloc(&en, &warp);
    en.coordinate_type = CoordSys_EN;
    struct FreeSpace {
        CoordSpace *s;
        ~FreeSpace() { ef_coordspace_contents(s); }
    } free_en{&en};
    if (is_geodetic(&warp) && warp.coordinate_type == CoordSys_EN) {
        r.cellinfo.Xdimension *= degrees;
        r.cellinfo.Ydimension *= degrees;
    }
    HeaderHolder ll_header;
    if (warp.coordinate_type == CoordSys_LL) {
        cp_dshdr(&ll_header.h, to);
        const Dscoord corner{run.out_x_min, run.out_y_max, 0.0};
        Dscoord ll{};
        if (int rc = cvt_coord_to_coord(&en, &corner, &warp, &ll)) {
            show_failure(run, rc);
            return rc;
        }
        ll_header.h->rasterinfo.RegistrationCoord.x = ll.x;
        ll_header.h->rasterinfo.RegistrationCoord.y = ll.y;
        if (is_geodetic(&warp)) {
            ll_header.h->rasterinfo.cellinfo.Xdimension *= degrees;
            ll_header.h->rasterinfo.cellinfo.Ydimension *= degrees;
        }
    }
    PolynomialMap background;
    if (run.background) {
        int rc = KSMpoly_calc_coeffs(from);
        if (rc == 0)
            rc = background.setup(from);
        if (rc != 0) {
            show_failure(run, rc);
            return rc;
        }
    }
    std::vector<ControlPoint> on;
    for (int i = 0; i < w->NrControlPoints; ++i)
        if (w->ControlPoints[i].On)
            on.push_back(w->ControlPoints[i]);
    std::vector<TriangleRecord> triangles;
    if (delaunay_triangulate(static_cast<int32_t>(on.size()), on.data(), triangles) != 0) {
        warp_message(run, KSS_error_text());
        return 1;
    }
    if (triangles.size() > static_cast<size_t>(kMaxTriangles)) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "Number of triangles exceeds maximum allowable.\nTo decrease number of "
                      "triangles, delete some control points.\nNumber of triangles is:    "
                      "%d\nMaximum number allowed is: %d\n",
                      static_cast<int>(triangles.size()), kMaxTriangles);
        warp_message(run, text);
        return 1;
    }
    HeaderHolder corner_header;
    make_corner_header(warp, &corner_header.h);
    for (TriangleRecord &t : triangles) {
        if (int rc = set_triangle_corners(run, on, en, corner_header.h, t))
            return rc;
        solve_triangle_affine(t);
    }
    const bool raw = to->coordspace.coordinate_type == CoordSys_RAW;
    const int B = run.out.strip_lines;
    std::vector<uint16_t> labels(static_cast<size_t>(B) * static_cast<size_t>(B));
    const DatasetHeader *background_header = ll_header.h ? ll_header.h : to;
    const double cos_r = std::cos(background_header->coordspace.rotation);
    const double sin_r = std::sin(background_header->coordspace.rotation);
    Sampler sampler(run);
    int block_l0 = 0, block_c0 = 0;

    auto block = [&](int l0, int l1, int c0, int c1) {
        block_l0 = l0;
        block_c0 = c0;
        std::fill(labels.begin(), labels.end(), uint16_t{0});
        return label_triangles(run, triangles, B, l0, l1, c0, c1, labels.data());
    };
    auto line = [&](int l, int c0, int c1, unsigned char **cursors) -> int {
        const uint16_t *row =
            labels.data() + static_cast<size_t>(l - block_l0) * static_cast<size_t>(B);
        const double y = l + 0.5;
        for (int c = c0; c < c1; ++c) {
            const double x = c + 0.5;
            const int k = row[c - block_c0];
            double xin = NAN, yin = NAN;
            if (k > 0) {
                const TriangleRecord &t = triangles[static_cast<size_t>(k - 1)];
                xin = (x * t.a1 + y * t.a2) + t.a0;
                yin = (x * t.b1 + y * t.b2) + t.b0;
            } else if (run.background) {
                Dscoord map{};
                if (raw) {
                    map.x = x * run.cell_width + run.out_x_min;
                    map.y = -(y * run.cell_height + run.out_y_min);
                } else if (int rc =
                               cvt_cell_to_coord_ex(background_header, x, y, &map, cos_r, sin_r)) {
                    show_failure(run, rc);
                    return rc;
                }
                background.cell_of(map.x, map.y, &xin, &yin);
            }
            sampler.store_bands(cursors, c - c0, xin, yin);
        }
        return 0;
    };
    return for_each_block(run, block, line);
}

} // namespace ksswarp
