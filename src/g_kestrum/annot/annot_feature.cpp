// Geometry of coverage features as the editor shows them (along the rotated cell grid of the
// annotation's header when the view is rotated) and the attribute texts of vector objects.
#include "annot_items.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/vector/vector_object.h"

#include <algorithm>

namespace {

// The arc's number in the coverage (from 1), or 0 when it is not there.
int arc_number(const ArcCoverage *c, const ArcArc *arc) {
    for (int k = 1; c && c->arcs && k <= c->arc_count; k++)
        if (&c->arcs[k] == arc)
            return k;
    return 0;
}

bool rotated(const AnnotDataStruct *s) {
    return s->space && s->space->rotation != 0;
}

bool to_cell(const AnnotDataStruct *s, double x, double y, double *cx, double *cy) {
    const Dscoord p{x, y, 0};
    return s->dshdr && cvt_header_coord_to_cell(s->dshdr, &p, cx, cy) == 0;
}

bool to_coord(const AnnotDataStruct *s, double cx, double cy, double *x, double *y) {
    Dscoord p{};
    if (!s->dshdr || cvt_cell_to_coord(s->dshdr, cx, cy, &p) != 0)
        return false;
    *x = p.x;
    *y = p.y;
    return true;
}

} // namespace

void annot_arc_transform(AnnotDataStruct *s, ArcArc *arc, double sx, double sy, double ox,
                         double oy) {
    if (!s || !arc || !s->cover)
        return;
    const int k = arc_number(s->cover, arc);
    if (k == 0)
        return;
    const double x0 = arc->xmin, y0 = arc->ymin;
    if (!rotated(s)) {
        for (int i = 0; i < arc->vertex_count; i++) {
            double &x = arc->vertices[2 * i], &y = arc->vertices[2 * i + 1];
            x = (x - x0) * sx + x0 + ox;
            y = (y - y0) * sy + y0 + oy;
        }
        ksmarc_recompute_arc_bbox(s->cover, k);
        return;
    }
    double c0x = 0, c0y = 0, c1x = 0, c1y = 0;
    if (!to_cell(s, x0, y0, &c0x, &c0y) || !to_cell(s, x0 + ox, y0 + oy, &c1x, &c1y))
        return;
    const double dx = c1x - c0x, dy = c1y - c0y;
    for (int i = 0; i < arc->vertex_count; i++) {
        double cx = 0, cy = 0;
        if (!to_cell(s, arc->vertices[2 * i], arc->vertices[2 * i + 1], &cx, &cy))
            return;
        const double nx = (cx - c0x) * sx + dx + c0x, ny = (cy - c0y) * sy + dy + c0y;
        if (!to_coord(s, nx, ny, &arc->vertices[2 * i], &arc->vertices[2 * i + 1]))
            return;
    }
    const AnnotFeatureRef ref{nullptr, arc};
    annot_arc_frame_bounds(s, &ref, ANNOT_ITEM_ARC);
}

void annot_label_move(AnnotDataStruct *s, ArcLabel *label, double, double, double ox, double oy) {
    if (!s || !label)
        return;
    label->x += ox;
    label->y += oy;
}

void annot_arc_frame_bounds(AnnotDataStruct *s, const AnnotFeatureRef *f, int kind) {
    if (!s || s->kind != 2 || !s->cover || !f || kind != ANNOT_ITEM_ARC)
        return;
    auto *arc = static_cast<ArcArc *>(f->feature);
    const int k = arc_number(s->cover, arc);
    if (k == 0)
        return;
    if (!rotated(s)) {
        ksmarc_recompute_arc_bbox(s->cover, k);
        return;
    }
    double cmin = 0, cmax = 0, rmin = 0, rmax = 0;
    for (int i = 0; i < arc->vertex_count; i++) {
        double cx = 0, cy = 0;
        if (!to_cell(s, arc->vertices[2 * i], arc->vertices[2 * i + 1], &cx, &cy))
            return;
        if (i == 0) {
            cmin = cmax = cx;
            rmin = rmax = cy;
        } else {
            cmin = std::min(cmin, cx);
            cmax = std::max(cmax, cx);
            rmin = std::min(rmin, cy);
            rmax = std::max(rmax, cy);
        }
    }
    // Rows run down the grid: the lowest column and row give x minimum and y maximum.
    double x = 0, y = 0;
    if (!to_coord(s, cmin, rmin, &x, &y))
        return;
    arc->xmin = x;
    arc->ymax = y;
    if (!to_coord(s, cmax, rmax, &x, &y))
        return;
    arc->xmax = x;
    arc->ymin = y;
}

void annot_attrib_set_object_text(vdomainObject *, AnnotItemData *data, int row_kind,
                                  const char *text) {
    if (!data || !data->object || (row_kind != 1 && row_kind != 3 && row_kind != 4))
        return;
    VectorObject *o = data->object;
    safe_free(o->attrib);
    o->attrib = strsave(text);
}
