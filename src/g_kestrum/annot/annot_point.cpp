// Canvas pixels, map coordinates and page fractions of an annotated window: straight views
// through the state's matrices, rotated views through frames that describe the window's pixels
// and the page as raster cells.
#include "annot_state.h"
#include "canvas_service.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/notices.h"

#include "kestrum/vector/vector_object.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

// Clamping at 16000 rather than at the 16-bit maximum leaves room for differences: two clamped
// positions lie at most 32000 apart, which still fits the short width and height that
// annot_object_window_rect stores.
constexpr double kLimit = 16000.0;

// An x or y pulled into the 16-bit range of the canvas sets the not-all-shown flag.
double pull_in(AnnotDataStruct *s, double v) {
    // Comparisons with NaN are false, so the negated test sends NaN into this branch; written as v
    // < -kLimit it would let NaN through both tests.
    if (!(v >= -kLimit)) { // NaN included
        s->not_all_shown = 1;
        return -kLimit;
    }
    if (v > kLimit) {
        s->not_all_shown = 1;
        return kLimit;
    }
    return v;
}

// Six numbers hold a 2 by 2 matrix in columns and then an offset. With m = {2, 0, 0, -2, 10, 100}
// the point (3, 4) becomes (2*3 + 10, -2*4 + 100) = (16, 92). x and y are taken by value, so the
// outputs may be the same variables as the inputs.
void apply(const double *m, double x, double y, double *ox, double *oy) {
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
}

// Orders names without regard to case and accepts null: two nulls are equal, and a null sorts
// before any string.
int text_order(const char *a, const char *b) {
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    return strcasecmp(a, b);
}

// The rotation is compared exactly, without a tolerance: a needless rebuild only costs time, while
// a frame kept for a slightly different space would give wrong positions.
bool same_space(const CoordSpace &a, const CoordSpace &b) {
    return text_order(a.datum, b.datum) == 0 && text_order(a.projection, b.projection) == 0 &&
           text_order(a.units, b.units) == 0 && a.rotation == b.rotation &&
           a.coordinate_type == b.coordinate_type;
}

// The third member of the coordinate takes no part in the comparison.
bool same_point(const Dscoord &a, const Dscoord &b) {
    return a.x == b.x && a.y == b.y;
}

// Records what a frame was built from, so that matches can tell later whether it still holds.
void remember(AnnotFrameKey &k, const Dscoord &tl, const Dscoord &br, const Dscoord &shown, int w,
              int h, const CoordSpace &space) {
    k.top_left = tl;
    k.bottom_right = br;
    k.shown = shown;
    k.width = w;
    k.height = h;
    // The old contents have to be released before the space is overwritten on the next line, which
    // would lose them.
    ef_coordspace_contents(&k.space);
    k.space = CoordSpace{};
    cp_coordspace_noalloc(&k.space, &space);
    k.set = true;
}

bool matches(const AnnotFrameKey &k, const Dscoord &tl, const Dscoord &br, const Dscoord &shown,
             int w, int h, const CoordSpace &space) {
    // A key that was never filled, or was blanked by drop, fails on k.set before its other members
    // are looked at.
    return k.set && same_point(k.top_left, tl) && same_point(k.bottom_right, br) &&
           same_point(k.shown, shown) && k.width == w && k.height == h &&
           same_space(k.space, space);
}

// Leaves a null header and an unset key together, so a frame and its key can't get out of step; a
// second call finds no header to free.
void drop(DatasetHeader *&h, AnnotFrameKey &k) {
    if (h)
        ef_dshdr(h);
    h = nullptr;
    ef_coordspace_contents(&k.space);
    k = AnnotFrameKey{};
}

// The format needs exactly one %s, for the library's error text. The result is 1 so that the
// converters can report and return failure in one statement.
int fail(const char *format) {
    g_pop_warning(nullptr, format, KSS_error_text());
    return 1;
}

// The space in which incoming map coordinates are read when they are turned into cells: the
// state's own if it has one, otherwise the algorithm's.
const CoordSpace *space_of(const AnnotDataStruct *s) {
    return s->space ? s->space : &s->algorithm->coordspace;
}

// The window's pixels as raster cells over the algorithm's extents.
const DatasetHeader *pixel_frame(AnnotDataStruct *s) {
    const Algorithm *a = s->algorithm;
    const int w = annot_canvas_width(s), h = annot_canvas_height(s);
    // A pan, a zoom, a canvas resize or a change of coordinate space alters the key and forces a
    // rebuild. The state owns the frame, so callers use the pointer at once and don't keep it
    // across another conversion.
    if (s->pixel_header && matches(s->pixel_key, a->TopLeftCorner, a->BottomRightCorner,
                                   a->AdjustedBottomRight, w, h, a->coordspace))
        return s->pixel_header;
    drop(s->pixel_header, s->pixel_key);
    DatasetHeader *g = nullptr;
    if (KSS_create_fake_dshdr(&g, a) != 0 || !g) {
        fail("Pointer position error: %s\n");
        return nullptr;
    }
    double c0 = 0, l0 = 0, c1 = 0, l1 = 0, c2 = 0, l2 = 0;
    // The corners are converted while g still has the cell geometry it was created with. The
    // assignments further down replace that geometry, so they can't move above this test, which
    // also keeps zero sizes out of the divisions.
    if (cvt_header_coord_to_cell(g, &a->TopLeftCorner, &c0, &l0) != 0 ||
        cvt_header_coord_to_cell(g, &a->BottomRightCorner, &c1, &l1) != 0 ||
        cvt_header_coord_to_cell(g, &a->AdjustedBottomRight, &c2, &l2) != 0 || w <= 0 || h <= 0) {
        // A frame that could not be built is not kept: the next call starts afresh.
        ef_dshdr(g);
        fail("Pointer position error: %s\n");
        return nullptr;
    }
    RasterInfo &ri = g->rasterinfo;
    g->DataType = DataType_Raster;
    ri.NrOfLines = h;
    ri.NrOfCellsPerLine = w;
    // The span between the corners, counted in the old cells, is shared out over the canvas
    // pixels: 200 cells over 800 pixels give 0.25 for each pixel.
    ri.cellinfo.Xdimension = std::fabs(c2 - c0) / w;
    ri.cellinfo.Ydimension = std::fabs(l2 - l0) / h;
    // Cell (0, 0) sits on the top left corner, so a column counts pixels from the left edge and a
    // line counts pixels down from the top.
    ri.RegistrationCoord = a->TopLeftCorner;
    ri.RegistrationCellX = 0;
    ri.RegistrationCellY = 0;
    s->pixel_header = g;
    remember(s->pixel_key, a->TopLeftCorner, a->BottomRightCorner, a->AdjustedBottomRight, w, h,
             a->coordspace);
    return g;
}

// The page as one raster cell.
const DatasetHeader *page_frame(AnnotDataStruct *s) {
    const Algorithm *a = s->algorithm;
    const Extents &pe = a->pagesize.PageExtents;
    if (s->page_header && matches(s->page_key, pe.TopLeftCorner, pe.BottomRightCorner,
                                  pe.BottomRightCorner, 1, 1, a->coordspace))
        return s->page_header;
    drop(s->page_header, s->page_key);
    DatasetHeader *g = nullptr;
    if (KSS_create_fake_dshdr(&g, a) != 0 || !g) {
        fail("Page conversion error: %s\n");
        return nullptr;
    }
    if (s->dest && s->dest->canvas && s->dest->algorithm == a)
        canvas_service().rethink_alg(s->dest->canvas);
    // The extents are a reference into the algorithm, so the frame and the key below both use the
    // values as they stand after rethink_alg.
    const Extents &page = a->pagesize.PageExtents;
    double c0 = 0, l0 = 0, c1 = 0, l1 = 0;
    if (cvt_header_coord_to_cell(g, &page.TopLeftCorner, &c0, &l0) != 0 ||
        cvt_header_coord_to_cell(g, &page.BottomRightCorner, &c1, &l1) != 0) {
        ef_dshdr(g);
        fail("Page conversion error: %s\n");
        return nullptr;
    }
    RasterInfo &ri = g->rasterinfo;
    g->DataType = DataType_Raster;
    // With one cell as large as the page, cell coordinates inside it run from 0 to 1 and can be
    // used as page fractions directly.
    ri.NrOfLines = ri.NrOfCellsPerLine = 1;
    ri.cellinfo.Xdimension = c1 - c0;
    ri.cellinfo.Ydimension = l1 - l0;
    ri.RegistrationCoord = page.TopLeftCorner;
    ri.RegistrationCellX = 0;
    ri.RegistrationCellY = 0;
    s->page_header = g;
    remember(s->page_key, page.TopLeftCorner, page.BottomRightCorner, page.BottomRightCorner, 1, 1,
             a->coordspace);
    return g;
}

} // namespace

int annot_canvas_width(const AnnotDataStruct *s) {
    return s->dest && s->dest->canvas ? s->dest->canvas->width : s->page_rect.w;
}

int annot_canvas_height(const AnnotDataStruct *s) {
    return s->dest && s->dest->canvas ? s->dest->canvas->height : s->page_rect.h;
}

// Turns map coordinates into page fractions when to_page is set, and fractions into map
// coordinates otherwise. Returns 0 on success; on 1 the outputs have not been written.
int annot_page_convert(AnnotDataStruct *s, double x, double y, double *out_x, double *out_y,
                       int to_page) {
    if (!s || !s->algorithm || !out_x || !out_y)
        return 1;
    if (s->algorithm->coordspace.rotation == 0.0) {
        // This call comes before the matrices are read. Their order is 0 canvas to map, 1 map to
        // canvas, 2 map to page, 3 page to map.
        annot_size_follow_matrices(s);
        apply(s->view_matrices[to_page ? 2 : 3], x, y, out_x, out_y);
        return 0;
    }
    const DatasetHeader *g = page_frame(s);
    if (!g)
        return 1;
    if (to_page) {
        const Dscoord p{x, y, 0};
        double u = 0, line = 0;
        if (cvt_any_coord_to_cell(space_of(s), &p, g, &u, &line) != 0)
            return fail("Pointer position error: %s\n");
        *out_x = u;
        *out_y = 1 - line;
        return 0;
    }
    Dscoord p{};
    if (cvt_cell_to_coord(g, x, 1 - y, &p) != 0)
        return fail("Pointer position error: %s\n");
    *out_x = p.x;
    *out_y = p.y;
    return 0;
}

// Page_relative describes the map side: towards the map the fraction step comes last, towards the
// canvas it comes first. Only canvas results are clamped by pull_in; map results keep their full
// range.
int annot_point_convert(AnnotDataStruct *s, double x, double y, double *out_x, double *out_y,
                        int to_map, int page_relative) {
    if (!s || !s->algorithm || !out_x || !out_y)
        return 1;
    if (s->algorithm->coordspace.rotation == 0.0) {
        annot_size_follow_matrices(s);
        if (to_map) {
            apply(s->view_matrices[0], x, y, out_x, out_y);
            if (page_relative)
                apply(s->view_matrices[2], *out_x, *out_y, out_x, out_y);
            return 0;
        }
        double mx = x, my = y;
        if (page_relative)
            apply(s->view_matrices[3], x, y, &mx, &my);
        double px = 0, py = 0;
        apply(s->view_matrices[1], mx, my, &px, &py);
        *out_x = pull_in(s, px);
        *out_y = pull_in(s, py);
        return 0;
    }
    const DatasetHeader *g = pixel_frame(s);
    if (!g)
        return 1;
    const int h = annot_canvas_height(s);
    if (to_map) {
        Dscoord p{};
        if (cvt_cell_to_coord(g, x, h - y, &p) != 0)
            return fail("Pointer position error: %s\n");
        *out_x = p.x;
        *out_y = p.y;
        if (page_relative)
            annot_page_convert(s, p.x, p.y, out_x, out_y, 1);
        return 0;
    }
    double mx = x, my = y;
    if (page_relative)
        annot_page_convert(s, x, y, &mx, &my, 0);
    const Dscoord p{mx, my, 0};
    double column = 0, line = 0;
    if (cvt_any_coord_to_cell(space_of(s), &p, g, &column, &line) != 0)
        return fail("Pointer position error: %s\n");
    *out_x = pull_in(s, column);
    *out_y = pull_in(s, h - line);
    return 0;
}

// A failed conversion gives (0, 0), just like a point that really lies at the canvas origin; a
// caller that must tell them apart uses annot_point_convert.
AnnotCanvasPoint annot_canvas_point(AnnotDataStruct *s, double x, double y, int page_relative) {
    AnnotCanvasPoint p{0, 0};
    if (annot_point_convert(s, x, y, &p.x, &p.y, 0, page_relative) != 0)
        p = {0, 0};
    return p;
}

void annot_frames_free(AnnotDataStruct *s) {
    if (!s)
        return;
    drop(s->pixel_header, s->pixel_key);
    drop(s->page_header, s->page_key);
}

// All four corners are converted because in a rotated view any of them can be the leftmost or the
// lowest. If one fails, the result is 1 and *out is left alone.
int annot_object_window_rect(AnnotDataStruct *s, const VectorObject *o, vrect *out) {
    const double xs[2] = {o->x1, o->x2}, ys[2] = {o->y1, o->y2};
    // These bounds are rounded outwards at the end: 10.4 to 20.2 gives left 10 and width 21 - 10 =
    // 11, so the object's edges stay inside.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (double ox : xs)
        for (double oy : ys) {
            double wx = 0, wy = 0;
            if (annot_point_convert(s, ox, oy, &wx, &wy, 0, o->page_flag) != 0)
                return 1;
            x0 = first ? wx : std::min(x0, wx);
            x1 = first ? wx : std::max(x1, wx);
            y0 = first ? wy : std::min(y0, wy);
            y1 = first ? wy : std::max(y1, wy);
            first = false;
        }
    *out = {static_cast<short>(std::floor(x0)), static_cast<short>(std::floor(y0)),
            static_cast<short>(std::ceil(x1) - std::floor(x0)),
            static_cast<short>(std::ceil(y1) - std::floor(y0))};
    return 0;
}
