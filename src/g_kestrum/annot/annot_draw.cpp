// Drawing of annotation objects: the style set-up shared by every object, boxes, ovals, points,
// groups, map items with their fast-preview placeholders, coverage features and placeholder
// frames; polys and polygons with their smoothed paths, fills and arrowheads.
#include "annot_draw.h"
#include "annot_map_item.h"
#include "annot_text.h"
#include "canvas_service.h"
#include "ps_item.h"

#include "annot_canvas.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/util/strings.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "rovuzu/vexception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// Keyed by object address alone: the pointers are compared and never followed. The set is
// allocated once and not destroyed, so it can still be used while other statics are torn down at
// exit.
std::set<const VectorObject *> &fast_preview_set() {
    static auto *s = new std::set<const VectorObject *>;
    return *s;
}

// Runs a drawing step; when the kit raises, prints the message and goes on.
template <class F> bool guarded(const char *message, F &&fn) {
    // The result lets a caller drop the steps that depend on this one: draw_box and draw_oval
    // leave out the fill when the outline raised. A null message keeps the failure silent.
    if (vexFrame(fn))
        return true;
    if (message) {
        ksm_printf("%s", message);
        fflush(stdout);
    }
    return false;
}

using Pt = AnnotCanvasPoint;

// One negative component is enough to switch the whole colour to the state's current one, so (-1,
// 10, 10) does not keep its two tens. Otherwise each component is held to 0..255 and stretched to
// 16 bits: 255 becomes 65535, and 300 is first cut to 255.
void set_colour(AnnotDataStruct *s, const int16_t clr[3]) {
    const bool current = clr[0] < 0 || clr[1] < 0 || clr[2] < 0;
    const int16_t *c = current ? s->colour : clr;
    auto scale = [](int v) {
        v = std::clamp(v, 0, 255);
        return static_cast<unsigned short>(v / 255.0 * 65535);
    };
    vdrawSetRGBColor(scale(c[0]), scale(c[1]), scale(c[2]));
}

// The line width last set for an object, in pixels (the kit does not hand it back).
double current_width = 1.0;

// Widths are stored in points. Zero or a negative width counts as one point, so a line never gets
// a width of 0 by this path as long as the scale is positive.
double pixel_width(AnnotDataStruct *s, float width) {
    return width > 0 ? width * s->points_to_pixels : s->points_to_pixels;
}

// The width is remembered because annot_draw_arrowhead strokes with half of it; an object's width
// must therefore be set before its arrowheads are drawn. If the kit refuses the width, both the
// record and the kit fall back to 1 pixel, so the two stay in step.
void set_width(AnnotDataStruct *s, float width) {
    current_width = pixel_width(s, width);
    if (!vexFrame([&] { vdrawFSetLineWidth(current_width); })) {
        current_width = 1.0;
        vexFrame([] { vdrawFSetLineWidth(1.0); });
    }
}

// A negative pen is stored back as 0; a pen past the table draws solid.
void set_pen(AnnotDataStruct *s, int32_t *pen, float width) {
    // The pen is passed by pointer because this correction goes back into the object itself.
    if (*pen < 0)
        *pen = 0;
    // Pen 0 and pens outside the table leave the dash of the graphics state untouched. Since
    // annot_draw_vector_object saves and restores that state around each object, a dash set for
    // one object does not reach the next.
    if (*pen == 0 || *pen >= static_cast<int>(s->pens.size()))
        return;
    const AnnotPen &e = s->pens[static_cast<size_t>(*pen)];
    float d[6] = {};
    // Dashes grow with the line: lengths 4 and 2 at width 2 become 8 and 4, while a width of 0 or
    // less takes them as they are. The count handed on cannot pass the six slots, because
    // annot_pen_set_load counts at most six lengths.
    for (int i = 0; i < e.count && i < 6; i++)
        d[i] = width > 0 ? e.lengths[i] * width : e.lengths[i];
    if (!vexFrame([&] { vdrawFSetDash(d, e.count, 0); }))
        ksm_printf("Exception in vdrawFSetDash: size: %d dash[0]:%lf dash[1]:%lf\n", e.count,
                   static_cast<double>(d[0]), static_cast<double>(d[1]));
}

// The window rectangle of an object's bounds: (x1', y2', x2' - x1', y1' - y2'), truncated.
vrect bounds_rect(AnnotDataStruct *s, const VectorObject *o, int page) {
    const Pt a = annot_canvas_point(s, o->x1, o->y1, page),
             b = annot_canvas_point(s, o->x2, o->y2, page);
    // Taking the smaller coordinate and the absolute difference makes the result independent of
    // which corner comes first. Position and size are truncated separately: corners (10.7, 50.2)
    // and (30.9, 20.4) give x 10, y 20, width 20 and height 29.
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {static_cast<short>(x), static_cast<short>(y), static_cast<short>(std::fabs(b.x - a.x)),
            static_cast<short>(std::fabs(a.y - b.y))};
}

vrect inset_rect(AnnotDataStruct *s, const VectorObject *o, vrect r, float width) {
    // Below 9 pixels on either side there is too little room to inset, so the object's full bounds
    // are used instead.
    if (r.w < 9 || r.h < 9)
        return bounds_rect(s, o, o->page_flag);
    // A stroke lies half on each side of its path, so the path moves in by half the line width, at
    // least 1 pixel, to keep the line within the object's rectangle. A 6 pixel line in a 40 by 30
    // rectangle moves in by 3 and leaves 34 by 24.
    int in = static_cast<int>(pixel_width(s, width) / 2);
    if (in < 1)
        in = 1;
    return {static_cast<short>(r.x + in), static_cast<short>(r.y + in),
            static_cast<short>(r.w - 2 * in), static_cast<short>(r.h - 2 * in)};
}

// The rectangle as a path from its lower-left corner, counter-clockwise.
void rect_path(const vrect &r) {
    // The path is left current for the caller, which either strokes it or hands it to
    // pattern_in_path.
    vdrawNewPath();
    vdrawFMoveTo(r.x, r.y);
    vdrawFLineTo(r.x + r.w, r.y);
    vdrawFLineTo(r.x + r.w, r.y + r.h);
    vdrawFLineTo(r.x, r.y + r.h);
    vdrawClosePath();
}

// An ellipse inscribed in the rectangle, as four curves.
void ellipse_path(const vrect &r) {
    const double cx = r.x + r.w / 2.0, cy = r.y + r.h / 2.0, rx = r.w / 2.0, ry = r.h / 2.0;
    // This is 4/3 * (sqrt(2) - 1), the usual control point distance with which one cubic curve
    // follows a quarter circle; scaled by rx and ry it serves an ellipse as well.
    const double k = 0.5522847498307936;
    // No new path is begun here, so callers call vdrawNewPath first; otherwise the ellipse would
    // be added to whatever path is still open.
    vdrawFMoveTo(cx + rx, cy);
    vdrawFCurveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    vdrawFCurveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    vdrawFCurveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    vdrawFCurveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    vdrawClosePath();
}

// Fill pattern n of the state's table inside the current path (which it takes); fills beyond
// the last pattern of the set take pattern 19, and a pattern the table does not hold paints
// nothing.
void pattern_in_path(const AnnotDataStruct *s, int n, const char *message) {
    // The fill number is itself the table index. Fill 25 becomes 19, and if the table holds only
    // 12 patterns that is still out of range, so the path is thrown away and nothing is painted.
    n = std::min(n, kAnnotPatternCount - 1);
    if (n < 0 || n >= static_cast<int>(s->patterns.size())) {
        vdrawNewPath();
        return;
    }
    const bool ok = vexFrame([&] { vdrawFillPattern(s->patterns[static_cast<size_t>(n)].rows); });
    if (!ok) {
        ksm_printf("%s", message);
        fflush(stdout);
    }
}

// Each segment runs in a frame of its own, so one that raises is reported and left out while the
// rest of the path is still built.
void line_to(double x, double y) {
    guarded("Drawing exception in vdrawFLineTo ...\n", [&] { vdrawFLineTo(x, y); });
}
void curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
    guarded("Drawing exception in vdrawFCurveTo ...\n",
            [&] { vdrawFCurveTo(x1, y1, x2, y2, x3, y3); });
}

// The smoothed paths through window points q.
void open_smooth(const std::vector<Pt> &q) {
    // The curve starts at the first point, ends at the last and in between passes through the
    // midpoints of the inner segments, not through the inner points. Fewer than two points add
    // nothing to the path, and two give a straight line.
    const size_t m = q.size();
    if (m < 2)
        return;
    vdrawFMoveTo(q[0].x, q[0].y);
    if (m == 2) {
        line_to(q[1].x, q[1].y);
        return;
    }
    Pt A = q[1], B = q[2], P{};
    // The first piece runs from q[0] to the midpoint of q[1] and q[2]. With (0,0), (6,0), (12,6)
    // the controls are (4,0) and (7,1) and the end is (9,3).
    curve_to((q[0].x + 2 * A.x) / 3, (q[0].y + 2 * A.y) / 3, (5 * A.x + B.x) / 6,
             (5 * A.y + B.y) / 6, (A.x + B.x) / 2, (A.y + B.y) / 2);
    // Each inner piece goes from the midpoint of P and A to that of A and B. The last point is
    // held back for the closing piece, which has to end on it; with three or four points this loop
    // does not run.
    for (size_t i = 3; i + 1 < m; i++) {
        P = A;
        A = B;
        B = q[i];
        curve_to((5 * A.x + P.x) / 6, (5 * A.y + P.y) / 6, (5 * A.x + B.x) / 6, (5 * A.y + B.y) / 6,
                 (A.x + B.x) / 2, (A.y + B.y) / 2);
    }
    P = A;
    A = B;
    B = q[m - 1];
    curve_to((5 * A.x + P.x) / 6, (5 * A.y + P.y) / 6, (2 * A.x + B.x) / 3, (2 * A.y + B.y) / 3,
             B.x, B.y);
}

// Needs at least two points. The loop starts on the midpoint of q[0] and q[1] and is made of one
// curve for each point.
void closed_smooth(const std::vector<Pt> &q) {
    const size_t m = q.size();
    Pt A = q[0], B = q[1], P{};
    vdrawFMoveTo((A.x + B.x) / 2, (A.y + B.y) / 2);
    auto step = [&](const Pt &next) {
        P = A;
        A = B;
        B = next;
        curve_to((5 * A.x + P.x) / 6, (5 * A.y + P.y) / 6, (5 * A.x + B.x) / 6, (5 * A.y + B.y) / 6,
                 (A.x + B.x) / 2, (A.y + B.y) / 2);
    };
    for (size_t i = 2; i < m; i++)
        step(q[i]);
    // Feeding the first two points in again brings the curve back to its start. With four points
    // the pieces end at the midpoints of 1-2, 2-3, 3-0 and 0-1, the last being where the path
    // began.
    step(q[0]);
    step(q[1]);
}

// The path of a poly or polygon; false when it has too few points to be drawn.
void poly_path(AnnotDataStruct *s, const VectorObject *o) {
    // Only builds the path and leaves it current for the caller to stroke or fill. The first point
    // is read without a test, so the caller has to check the point count beforehand, as draw_poly
    // does.
    const VPolyBody &b = o->poly;
    const bool polygon = o->type != VOBJ_POLY;
    std::vector<Pt> q;
    // A curved object with a single curve point is drawn straight.
    const bool curved = b.curved && b.ncurve >= 2 && b.curve;
    const int n = curved ? b.ncurve : b.npts;
    const KSVDPoint *pts = curved ? b.curve : b.pts;
    for (int i = 0; i < n; i++)
        q.push_back(annot_canvas_point(s, pts[i].x, pts[i].y, o->page_flag));
    vdrawNewPath();
    // The straight form returns to the first point with a line of its own for polygons; the curved
    // form has closed_smooth for that.
    if (!curved) {
        vdrawFMoveTo(q[0].x, q[0].y);
        for (size_t i = 1; i < q.size(); i++)
            line_to(q[i].x, q[i].y);
        if (polygon)
            line_to(q[0].x, q[0].y);
    } else if (polygon) {
        closed_smooth(q);
    } else {
        open_smooth(q);
    }
}

void draw_poly(AnnotDataStruct *s, VectorObject *o, const vrect &r) {
    VPolyBody &b = o->poly;
    const bool polygon = o->type != VOBJ_POLY;
    // Three points are the least for a polygon and two for a line. This test also covers the reads
    // of the first and last two points further down and in poly_path.
    if (!b.pts || b.npts < (polygon ? 3 : 2))
        return;
    set_colour(s, b.clr);
    set_width(s, b.width);
    set_pen(s, &b.pen, b.width);
    poly_path(s, o);
    if (b.fill == 0) {
        guarded("Drawing exception in vdrawStroke ...\n", [] { vdrawStroke(); });
    } else {
        guarded("Drawing exception in vdrawStroke ...\n", [] { vdrawStroke(); });
        // Stroking uses up the path, so it is built again for the fill, and closed this time so
        // that an open line can be filled too. The fill is painted after the outline and covers
        // the inner half of its width.
        poly_path(s, o);
        vdrawClosePath();
        // Fill 0 is outline only, 1 is solid in the object's own colour, and other values go to
        // the pattern table.
        if (b.fill == 1) {
            guarded("Drawing exception in vdrawFill ...\n", [] { vdrawFill(); });
        } else {
            pattern_in_path(s, b.fill, "Drawing Exception in ...\n");
        }
    }
    // Polygons have no ends to mark. For open lines, tag 1 puts a head on the last point, 2 on the
    // first and 3 on both.
    if (polygon || b.line_tag <= 0)
        return;
    // Unlike pixel_width this keeps a width of 0 as 0, which annot_draw_arrowhead answers with its
    // default size.
    const float size = static_cast<float>(b.width * s->points_to_pixels);
    const bool curved = b.curved && b.ncurve >= 2 && b.curve;
    const int n = b.npts;
    const int page = o->page_flag;
    if (b.line_tag == 1) {
        // The end of a smoothed line runs along its last two curve points, so these give the head
        // the direction in which the line really arrives.
        if (curved)
            annot_draw_arrowhead(s, &b.curve[b.ncurve - 2], &b.curve[b.ncurve - 1], size, page);
        else
            annot_draw_arrowhead(s, &b.pts[n - 2], &b.pts[n - 1], size, page);
    } else if (b.line_tag == 2) {
        if (curved)
            annot_draw_arrowhead(s, &b.curve[1], &b.curve[0], size, page);
        else
            annot_draw_arrowhead(s, &b.pts[1], &b.pts[0], size, page);
    } else if (b.line_tag == 3) {
        annot_draw_arrowhead(s, &b.pts[1], &b.pts[0], size, page);
        if (n >= 2)
            annot_draw_arrowhead(s, &b.pts[n - 2], &b.pts[n - 1], size, page);
    }
}

void draw_box(AnnotDataStruct *s, VectorObject *o, vrect r, int member) {
    VPolyBody &b = o->poly;
    set_colour(s, b.clr);
    set_width(s, b.width);
    set_pen(s, &b.pen, b.width);
    // Only a top-level object is moved in by half its line width; a group member is drawn on its
    // own bounds as they are.
    if (!member)
        r = inset_rect(s, o, r, b.width);
    if (!guarded("Drawing exception in vdrawRectsStroke ...\n", [&] { vdrawRectsStroke(&r, 1); }))
        return;
    if (b.fill == 1) {
        // The solid fill takes the rectangle directly, whereas a pattern is painted through the
        // current path, which therefore has to be built first.
        vdrawRectFill(r.x, r.y, r.w, r.h);
    } else if (b.fill >= 2) {
        rect_path(r);
        pattern_in_path(s, b.fill, "Drawing exception ...\n");
    }
}

void draw_oval(AnnotDataStruct *s, VectorObject *o, vrect r, int member) {
    VOvalBody &b = o->oval;
    set_colour(s, b.clr);
    set_width(s, b.width);
    set_pen(s, &b.pen, b.width);
    if (!member)
        r = inset_rect(s, o, r, b.width);
    // Path and stroke share one frame, so a raise in either of them ends the drawing of this oval
    // before its fill.
    if (!guarded("Drawing exception in vdrawRectEllipsesStroke ...\n", [&] {
            vdrawNewPath();
            ellipse_path(r);
            vdrawStroke();
        }))
        return;
    if (b.fill == 1) {
        // The stroke has used up the ellipse, so each kind of fill begins by building it again.
        vdrawNewPath();
        ellipse_path(r);
        vdrawFill();
    } else if (b.fill >= 2) {
        vdrawNewPath();
        ellipse_path(r);
        pattern_in_path(s, b.fill, "Drawing exception ...\n");
    }
}

// The fast-preview placeholder of a map box or map polygon.
void draw_map_placeholder(AnnotDataStruct *s, VectorObject *o, const vrect &dr) {
    // The save and restore keep the colours, dash and line width of the two passes away from
    // whatever is drawn next.
    vdrawGSave();
    annot_refresh_cursor_bounds(s->view, s->view);
    // The outline is drawn twice, first solid black and then in white dashes over it, so that it
    // shows on light and dark images alike.
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 0) {
            vdrawSetRGBColor(0, 0, 0);
            annot_dash_off();
        } else {
            vdrawSetRGBColor(65535, 65535, 65535);
            annot_dash_on();
        }
        if (o->type == VOBJ_MAP_BOX) {
            // Above 16 pixels on both sides the box is moved in by 1: 20 by 20 at (5,5) becomes 18
            // by 18 at (6,6). Smaller boxes are drawn on their full bounds.
            const vrect r = dr.w > 16 && dr.h > 16
                                ? vrect{static_cast<short>(dr.x + 1), static_cast<short>(dr.y + 1),
                                        static_cast<short>(dr.w - 2), static_cast<short>(dr.h - 2)}
                                : bounds_rect(s, o, o->page_flag);
            vdrawFSetLineWidth(0);
            guarded("Drawing exception ...\n", [&] {
                rect_path(r);
                vdrawStroke();
            });
            annot_draw_cross(&r);
        } else {
            vdrawFSetLineWidth(0);
            const VPolyBody &b = o->poly;
            vdrawNewPath();
            // The points are read untested here; draw_map calls this for a map polygon only after
            // drawable_map has found at least three of them.
            const Pt p0 = annot_canvas_point(s, b.pts[0].x, b.pts[0].y, o->page_flag);
            vdrawFMoveTo(p0.x, p0.y);
            for (int i = 1; i < b.npts; i++) {
                const Pt p = annot_canvas_point(s, b.pts[i].x, b.pts[i].y, o->page_flag);
                line_to(p.x, p.y);
            }
            line_to(p0.x, p0.y);
            vdrawClosePath();
            guarded("Drawing exception in vdrawStroke ...\n", [] { vdrawStroke(); });
            annot_draw_cross_inset(&dr);
        }
    }
    annot_dash_off();
    vdrawGRestore();
}

// A map polygon needs its point array and at least three points, while a map box needs nothing but
// its bounds.
bool drawable_map(const VectorObject *o) {
    return o->type != VOBJ_MAP_POLYGON || (o->poly.npts > 2 && o->poly.pts);
}

// A rendered item is drawn into the window's picture before the picture is put up
// (annot_render_map_items); the others show their placeholder over it.
void draw_map(AnnotDataStruct *s, VectorObject *o, const vrect &r) {
    // This is the counterpart of the test in render_map_items: a drawable map item either shows a
    // placeholder here or is rendered there, never both. If one test changes, the other has to
    // follow.
    if (drawable_map(o) && (string_is_blank(o->attrib) || annot_map_item_fast_preview(o)))
        draw_map_placeholder(s, o, r);
}

void render_map_items(AnnotDataStruct *s, VectorObject *o) {
    switch (o->type) {
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        // Groups may hold groups, so the walk is recursive and reaches map items at any depth.
        for (VectorObject *m = o->group.first; m; m = m->next)
            render_map_items(s, m);
        break;
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        if (!drawable_map(o) || string_is_blank(o->attrib) || annot_map_item_fast_preview(o))
            break;
        if (o->type == VOBJ_MAP_BOX && s->window_dialog)
            vwindowFlushRequests();
        annot_draw_map_item(s, o);
        break;
    default:
        break;
    }
}

} // namespace

bool annot_map_item_fast_preview(const VectorObject *o) {
    return fast_preview_set().count(o) != 0;
}

// Setting a flag twice or clearing one that is not set changes nothing. Only the set is altered;
// bringing other displays of the flag up to date is the caller's part, as annot_draw_map_item
// shows.
void annot_render_map_item_set_fast_preview(const VectorObject *o, bool on) {
    if (on)
        fast_preview_set().insert(o);
    else
        fast_preview_set().erase(o);
}

void annot_render_map_items(AnnotDataStruct *s) {
    // The object set belongs to this function and is destroyed at the end. A state that is closing
    // is turned away before a set is fetched, so there is nothing to release on that path.
    vdomainObjectSet *set = s && !s->closing ? vdomainGetObjectSet(s->domain, nullptr) : nullptr;
    if (!set)
        return;
    for (vdomainObject *d : set->objects) {
        // Only types 0 to 11 are read as items with a vector object, the same range that
        // annot_draw_object_proc uses.
        auto *data =
            d->type >= 0 && d->type <= 11 ? static_cast<AnnotItemData *>(d->data) : nullptr;
        if (data && data->object)
            render_map_items(s, data->object);
    }
    vdomainDestroyObjectSet(set);
}

void annot_draw_map_item(AnnotDataStruct *s, VectorObject *o) {
    // A result of 0 means the item was rendered.
    if (ps_item_render(s->dest ? s->dest->canvas : nullptr, s->algorithm, s->layer, o) == 0)
        return;
    // After a failure the item is put into fast preview before the warning goes up. From then on
    // render_map_items skips it and draw_map shows its placeholder, so the same error does not
    // come back on every redraw.
    annot_render_map_item_set_fast_preview(o, true);
    map_item_sync_fast_preview(o);
    g_pop_warning(nullptr, "error drawing map comp item: %s\n%s", KSS_error_text(),
                  "Object switched to fast preview mode. After fixing the problem you must "
                  "switch fast preview off before the object will draw again");
}

void annot_draw_prepare(AnnotDataStruct *, int) {
    // The kit strokes with flat caps and mitred joins, the style asked for here.
}

void annot_draw_cross(const vrect *r) {
    vdrawNewPath();
    vdrawMoveTo(r->x, r->y);
    vdrawLineTo(r->x + r->w, r->y + r->h);
    vdrawMoveTo(r->x + r->w, r->y);
    vdrawLineTo(r->x, r->y + r->h);
    vdrawStroke();
}

void annot_draw_cross_inset(const vrect *r) {
    // A rectangle of 10 by 10 at (0,0) gets its diagonals between 1 and 9.
    const vrect in{static_cast<short>(r->x + 1), static_cast<short>(r->y + 1),
                   static_cast<short>(r->w - 2), static_cast<short>(r->h - 2)};
    annot_draw_cross(&in);
}

void annot_dash_on() {
    // Two units on and two off. The dash stays in force until annot_dash_off or a restore of the
    // graphics state.
    const float d[2] = {2.0f, 2.0f};
    vdrawFSetDash(d, 2, 0);
}

void annot_dash_off() {
    vdrawFSetDash(nullptr, 0, 0);
}

// Draws two open barbs that meet at the point "to", turned along the line coming from "from".
// Colour and dash are those in force for the line itself, since saving the graphics state keeps
// them.
void annot_draw_arrowhead(AnnotDataStruct *s, const KSVDPoint *from, const KSVDPoint *to,
                          float size, int page_relative) {
    double h = 1, l = 2;
    if (size > 0) {
        h = size;
        l = 2.0 * size;
    }
    // Heads narrower than 3 pixels to a side are enlarged in proportion: size 1 gives h 1 and l 2,
    // which become 3 and 6. Size 5 is kept as 5 and 10.
    if (h > 0 && h < 3) {
        l *= 3 / h;
        h = 3;
    }
    vdrawGSave();
    const Pt a = annot_canvas_point(s, from->x, from->y, page_relative),
             b = annot_canvas_point(s, to->x, to->y, page_relative);
    // The angle is cut to whole degrees toward zero, so 45.8 turns by 45. Two coinciding points
    // give 0, a head pointing along the x axis.
    const double degrees =
        std::trunc(std::atan2(b.y - a.y, b.x - a.x) * 180 / 3.14159265358979323846);
    const bool ok = vexFrame([&] {
        vdrawFSetLineWidth(current_width / 2);
        // With the origin moved to the tip and the x axis turned along the line, the barbs simply
        // end at (-l, h) and (-l, -h). The restore after the frame undoes both moves even when a
        // step raises.
        vdrawTranslate(b.x, b.y);
        vdrawRotate(degrees);
        vdrawNewPath();
        vdrawFMoveTo(0, 0);
        vdrawFLineTo(-l, h);
        vdrawFMoveTo(0, 0);
        vdrawFLineTo(-l, -h);
        vdrawStroke();
    });
    if (!ok) {
        ksm_printf("Exception in arrowhead drawing\n");
        fflush(stdout);
    }
    vdrawGRestore();
}

void annot_draw_tables_init(AnnotDataStruct *s) {
    // Both tables are emptied first, and the patterns are loaded only when the pens were found.
    // With empty tables set_pen sets no dash and pattern_in_path paints nothing.
    s->pens.clear();
    s->patterns.clear();
    if (annot_pen_set_load(s) == 0)
        annot_pattern_set_load(s);
}

// Returns 136 after a warning when the resource is not found, and 0 once the table exists, even if
// reading stopped part of the way.
int annot_pen_set_load(AnnotDataStruct *s) {
    vresource *set = nullptr;
    if (g_find_resource_with_name(&set, "Pen Set") != 0 || !set) {
        g_pop_warning(nullptr, "%s", "Missing default pen specification in resource file");
        return 136;
    }
    const size_t n = vresourceCountComponents(set);
    // The table takes its full size at once, so the number of a pen is its position in the
    // resource even when later entries cannot be read.
    s->pens.assign(n, AnnotPen{0, {}});
    for (size_t i = 0; i < n; i++) {
        long long v[6] = {0, 0, 0, 0, 0, 0};
        // A pen that cannot be read ends the table; those not read stay solid.
        if (!vexFrame([&] {
                vresourceGetIntegerArray(vresourceGet(vresourceGetNthComponent(set, i), "Pattern"),
                                         v, 6);
            }))
            break;
        AnnotPen &p = s->pens[i];
        // The dash count is the number of lengths other than zero: 4, 2, 0, 0, 0, 0 gives a count
        // of 2.
        for (int k = 0; k < 6; k++) {
            p.lengths[k] = static_cast<float>(v[k]);
            p.count += v[k] != 0 ? 1 : 0;
        }
    }
    return 0;
}

int annot_pattern_set_load(AnnotDataStruct *s) {
    vresource *set = nullptr;
    if (!s || g_find_resource_with_name(&set, "Pattern Set") != 0 || !set) {
        g_pop_warning(nullptr, "%s", "Missing default pattern specification in resource file");
        return 136;
    }
    const size_t n = vresourceCountComponents(set);
    // Patterns that are not read keep rows of zeros but still hold their place in the table, so
    // the fill numbers do not shift.
    s->patterns.assign(n, AnnotPattern{{0, 0, 0, 0, 0, 0, 0, 0}});
    for (size_t i = 0; i < n; i++) {
        long long v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (!vexFrame([&] {
                vresourceGetIntegerArray(vresourceGet(vresourceGetNthComponent(set, i), "Pattern"),
                                         v, 8);
            }))
            break;
        // Each number supplies one row of eight bits; higher bits are dropped, so 511 is stored as
        // 255.
        for (int k = 0; k < 8; k++)
            s->patterns[i].rows[k] = static_cast<unsigned char>(v[k] & 255);
    }
    return 0;
}

// A null rect means that the object's own bounds are used. Group members are drawn that way
// through a recursive call with member set, which also turns off the inset of boxes, ovals and
// points.
void annot_draw_vector_object(AnnotDataStruct *s, VectorObject *o, const vrect *rect, int member) {
    if (!s || !o)
        return;
    // Saved only after the null checks, so that it always pairs with the restore at the end.
    vdrawGSave();
    annot_draw_prepare(s, 0);
    vdrawSetFunction(vdrawFUNC_COPY);
    vdrawNewPath();
    // A group member's rectangle from its bounds, in its own form (page fractions on the page).
    const vrect r = rect ? *rect : bounds_rect(s, o, o->page_flag);
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON:
        draw_poly(s, o, r);
        break;
    case VOBJ_BOX:
        draw_box(s, o, r, member);
        break;
    case VOBJ_OVAL:
        draw_oval(s, o, r, member);
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        if (o->text.first_line) {
            set_colour(s, o->text.clr);
            // The text functions take a rectangle they may write to, so they get a copy.
            vrect scratch = r;
            if (o->type == VOBJ_TEXT)
                annot_draw_text(s, o, &scratch, 1);
            else
                annot_draw_vtext(s, o, &scratch, 1);
        }
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        // A group paints nothing itself. Its members are drawn in list order, so later ones lie on
        // top.
        for (VectorObject *m = o->group.first; m; m = m->next)
            annot_draw_vector_object(s, m, nullptr, 1);
        break;
    case VOBJ_POINT: {
        set_colour(s, o->point.clr);
        vrect p = r;
        // A top-level point is a filled rectangle 2 pixels inside its bounds: 10 by 10 leaves 6 by
        // 6.
        if (!member)
            p = {static_cast<short>(r.x + 2), static_cast<short>(r.y + 2),
                 static_cast<short>(r.w - 4), static_cast<short>(r.h - 4)};
        vdrawRectFill(p.x, p.y, p.w, p.h);
        break;
    }
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        draw_map(s, o, r);
        break;
    default:
        break;
    }
    vdrawGRestore();
}

void annot_draw_coverage_feature(AnnotDataStruct *s, vdomainObject *d) {
    vdrawGSave();
    annot_draw_prepare(s, 0);
    vdrawNewPath();
    auto *data = static_cast<AnnotItemData *>(d->data);
    if (!data || !data->feature) {
        // The state has already been saved, so this early return has to restore it as well.
        vdrawGRestore();
        return;
    }
    vdrawFSetLineWidth(1.0);
    const vrect &r = d->bounds;
    if (d->type == ANNOT_ITEM_ARC) {
        auto *arc = static_cast<ArcArc *>(data->feature);
        if (arc->vertex_count >= 1 && arc->vertices) {
            set_colour(s, s->colour);
            // Vertices are stored flat as x, y pairs: vertex i is at 2 * i and 2 * i + 1.
            const Pt p0 = annot_canvas_point(s, arc->vertices[0], arc->vertices[1], 0);
            vdrawFMoveTo(p0.x, p0.y);
            for (int i = 1; i < arc->vertex_count; i++) {
                const Pt p =
                    annot_canvas_point(s, arc->vertices[2 * i], arc->vertices[2 * i + 1], 0);
                line_to(p.x, p.y);
            }
            guarded("Drawing exception in vdrawStroke ...\n", [] { vdrawStroke(); });
        }
    } else if (d->type == ANNOT_ITEM_LABEL) {
        set_colour(s, s->colour);
        vdrawRectFill(r.x, r.y, r.w, r.h);
    } else if (d->type == ANNOT_ITEM_TIC) {
        set_colour(s, s->colour);
        // A tic is a box 2 pixels inside the bounds with two lines across its middle that reach
        // the full bounds. In a 12 by 12 rectangle the box is 8 by 8 and the lines lie at offset
        // 6.
        const vrect in{static_cast<short>(r.x + 2), static_cast<short>(r.y + 2),
                       static_cast<short>(r.w - 4), static_cast<short>(r.h - 4)};
        vdrawRectsStrokeInside(&in, 1);
        vdrawNewPath();
        vdrawMoveTo(r.x + r.w / 2, r.y + r.h);
        vdrawLineTo(r.x + r.w / 2, r.y);
        vdrawStroke();
        vdrawMoveTo(r.x, r.y + r.h / 2);
        vdrawLineTo(r.x + r.w, r.y + r.h / 2);
        vdrawStroke();
    }
    vdrawGRestore();
}

void annot_draw_object_proc(vdomainview *view, vdomainObject *d, const vrect *rect) {
    if (!view || !d)
        return;
    // The view is traced to its canvas, then to the window and its annotation state. Without a
    // state, or with one that is closing, nothing is drawn.
    AnnotDataStruct *s = annot_state_of(canvas_find_dest(canvas_service().of_item(view)));
    if (!s || s->closing)
        return;
    const vrect r = rect ? *rect : d->bounds;
    // The item type chooses the drawing: 0 to 11 are vector objects, 12 to 16 coverage features
    // and 17 to 21 handles. The first two are drawn between a highlight call with 2 and one with
    // 1, which must stay paired around the item.
    if (d->type >= 0 && d->type <= 11) {
        annot_group_highlight(s, &r, 2);
        auto *data = static_cast<AnnotItemData *>(d->data);
        if (data && data->object)
            annot_draw_vector_object(s, data->object, &r, 0);
        annot_group_highlight(s, &r, 1);
    } else if (d->type >= 12 && d->type <= 16) {
        annot_group_highlight(s, &r, 2);
        annot_draw_coverage_feature(s, d);
        annot_group_highlight(s, &r, 1);
    } else if (d->type >= 17 && d->type <= 21) {
        vdrawGSave();
        annot_draw_prepare(s, 0);
        // Multiplying by 257 stretches 0..255 exactly to 0..65535.
        vdrawSetRGBColor(static_cast<unsigned short>(s->handle_colour[0] * 257),
                         static_cast<unsigned short>(s->handle_colour[1] * 257),
                         static_cast<unsigned short>(s->handle_colour[2] * 257));
        vdrawRectFill(r.x, r.y, r.w, r.h);
        vdrawSetRGBColor(0, 0, 0);
        vdrawRectsStrokeInside(&r, 1);
        vdrawGRestore();
    }
}
