// The drawing tools: rectangles, ovals, points, map rectangles, lines, polygons and map
// polygons of vector files and regions, and rectangles, lines, polygons and label points of
// coverages, made with the pointer.
#include "annot_tool.h"

#include "annot_line_edit.h"

#include "annot_canvas.h"
#include "annot_draw.h"
#include "annot_entry.h"
#include "annot_items.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// State of the drawing in progress, carried from the press through added vertices to the finish.
// The pointers are borrowed: the object belongs to the annotation's list once v_add_obj has taken
// it, and the item belongs to the canvas domain.
struct AnnotCreation {
    AnnotDataStruct *state = nullptr; // the annotation the creation belongs to
    // finish and add_vertex compare this with the current tool and answer 15 if the tool was
    // changed during the drawing.
    int tool_at_press = 0;
    // These are window positions. press decides whether a drag has moved, and last_vertex keeps a
    // repeated click on the same pixel from adding a second vertex to an object.
    AnnotPoint16 press{0, 0}, last_vertex{0, 0}, last{0, 0};
    // The press in object coordinates, kept in drawing order even where finish sorts its own
    // copies of the corners.
    KSVDPoint start{0, 0};
    VectorObject *object = nullptr;
    vdomainObject *item = nullptr;
    // Number of the arc or label made by this drawing, counted from 1. Zero or less means there is
    // none, so users test for > 0 before indexing the coverage arrays.
    int feature = 0;
};
// One instance serves every annotation, so only one drawing can be under way at a time.
// annot_tool_event resets it when an event arrives for another annotation.
AnnotCreation creation;

// Without an algorithm there is no coordinate space to ask, and positions count as raw.
int coordtype(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

// With a rotated space, the sides of a shape drawn on the screen no longer follow the coordinate
// axes. Callers then work out corners on the cell grid instead of mixing x and y of two points.
bool rotated(const AnnotDataStruct *s) {
    return s->space && s->space->rotation != 0;
}

KSVDPoint to_object(AnnotDataStruct *s, const AnnotPoint16 &p, int page) {
    KSVDPoint q{0, 0};
    // The 1 asks for window to object coordinates; annot_order_corners and arc_rect pass 0 for the
    // opposite way. A failure resets both members, so a half-written result never leaves here.
    if (annot_point_convert(s, p.x, p.y, &q.x, &q.y, 1, page) != 0)
        q = {0, 0};
    return q;
}

// On failure, or without a header, both outputs are 0 and the result is false. Callers that must
// not place anything at 0, 0 have to check the result.
bool to_cell(const AnnotDataStruct *s, const KSVDPoint &p, double *cx, double *cy) {
    const Dscoord c{p.x, p.y, 0};
    if (s->dshdr && cvt_header_coord_to_cell(s->dshdr, &c, cx, cy) == 0)
        return true;
    *cx = *cy = 0;
    return false;
}

// The coordinate of a cell of the synthetic header (0, 0 when it cannot be converted).
KSVDPoint cell_coord(const AnnotDataStruct *s, double cx, double cy, bool *ok = nullptr) {
    Dscoord p{0, 0, 0};
    if (!s->dshdr || cvt_cell_to_coord(s->dshdr, cx, cy, &p) != 0) {
        // The flag is only ever cleared, never set to true, so several calls can share one flag
        // and a single failure among them survives to the end.
        if (ok)
            *ok = false;
        return {0, 0};
    }
    return {p.x, p.y};
}

void unselect_all(AnnotDataStruct *s) {
    if (vdomainObjectSet *all = vdomainGetObjectSet(s->domain, s->selection)) {
        // The former value is put back, not a fixed 1, so a caller that already holds updates off
        // keeps them off.
        const int update = s->canvas_update;
        s->canvas_update = 0;
        _vdomainUnselectObjects(s->domain, s->selection, all);
        s->canvas_update = update;
        vdomainDestroyObjectSet(all);
    }
}

// Runs `apply` on a set of the one item, with the canvas updates held off meanwhile.
template <typename Apply> void on_one_item(AnnotDataStruct *s, vdomainObject *item, Apply apply) {
    // The set lives only for this call; apply must not keep a pointer to it.
    vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
    vdomainAddToObjectSet(one, item);
    const int update = s->canvas_update;
    s->canvas_update = 0;
    apply(one);
    s->canvas_update = update;
    vdomainDestroyObjectSet(one);
}

void select_item(AnnotDataStruct *s, vdomainObject *item) {
    // A null item is accepted because a drawing can go on without one, and redraw_unselected
    // passes the item on unchecked.
    if (item)
        on_one_item(s, item, [s](vdomainObjectSet *one) {
            _vdomainSelectObjects(s->domain, s->selection, one);
        });
}

void unselect_item(AnnotDataStruct *s, vdomainObject *item) {
    if (item)
        on_one_item(s, item, [s](vdomainObjectSet *one) {
            _vdomainUnselectObjects(s->domain, s->selection, one);
        });
}

// Redraws an item under construction with its selection marks taken off and put back.
void redraw_unselected(AnnotDataStruct *s, vdomainObject *item) {
    unselect_item(s, item);
    if (s->view)
        vdialogItemInval(s->view);
    select_item(s, item);
}

// Unlike select_item this has no test for null, so the item must exist.
void set_item_bounds(AnnotDataStruct *s, vdomainObject *item, const vrect &r) {
    on_one_item(s, item,
                [s, &r](vdomainObjectSet *one) { _vdomainSetObjectBounds(s->domain, one, &r); });
}

void apply_poly_style(const AnnotDataStruct *s, VectorObject *o, bool line) {
    VPolyBody &b = o->poly;
    b.width = s->line_width;
    b.fill = s->fill_style;
    b.pen = s->line_style;
    // Arrowheads belong to lines only. Rectangles come through here with line false and keep the
    // tag they were created with.
    if (line)
        b.line_tag = s->arrowheads;
    for (int i = 0; i < 3; i++)
        b.clr[i] = s->colour[i];
}

// Forgets the pointers without freeing anything. The feature number, press and tool stay until the
// next begin replaces them.
void clear_creation() {
    creation.object = nullptr;
    creation.item = nullptr;
}

// A tool event refused because a position could not be converted to cells of the grid.
int refuse_conversion() {
    g_pop_warning(nullptr, "%s", KSS_error_text());
    clear_creation();
    return 15;
}

// An arc of the coverage with its number, or 0.
int new_arc(AnnotDataStruct *s) {
    const int k = annot_cover_add_arc(s);
    // The raw result is stored even when it is not positive, which is why finish_common tests for
    // <= 0 rather than for 0.
    creation.feature = k;
    return k > 0 ? k : 0;
}

void add_arc_vertex(AnnotDataStruct *s, int k, const KSVDPoint &p, bool recompute) {
    ArcArc &a = s->cover->arcs[k];
    // Inserting at vertex_count puts the point after the last one. recompute is set only for the
    // vertex that completes a closed arc, so a series of vertices asks for it once. A failure
    // warns the user and the drawing goes on.
    if (ksmarc_insert_arc_point(s->cover, k, a.vertex_count, p.x, p.y, recompute ? 1 : 0) < 0)
        g_pop_warning(nullptr, "%s", KSS_error_text());
}

int arc_item(AnnotDataStruct *s, int k) {
    const AnnotFeatureRef ref{nullptr, &s->cover->arcs[k]};
    annot_arc_frame_bounds(s, &ref, ANNOT_ITEM_ARC);
    return annot_add_feature_item(s, &ref, ANNOT_ITEM_ARC, 1);
}

// Window y grows upward, so the rectangle starts at the lower left corner. If xmin, ymax maps to
// (10, 80) and xmax, ymin to (50, 30), the result is x 10, y 30, width 40, height 50.
vrect arc_rect(AnnotDataStruct *s, const ArcArc &a) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    annot_point_convert(s, a.xmin, a.ymax, &x1, &y1, 0, 0);
    annot_point_convert(s, a.xmax, a.ymin, &x2, &y2, 0, 0);
    return {static_cast<short>(x1), static_cast<short>(y2), static_cast<short>(x2 - x1),
            static_cast<short>(y1 - y2)};
}

// Tools that drag out a shape only record the press here, and finish makes the object. Line and
// polygon tools make their arc or object now, with the press as first vertex, so that add_vertex
// has something to extend. Refused tools and a missing position give 15.
int begin(AnnotDataStruct *s, AnnotPoint16 *pos) {
    // A line finished before stays in the object list with its item; it is no longer under
    // construction, so that a later finish cannot add it to the list a second time.
    creation.item = nullptr;
    creation.object = nullptr;
    // Nor is the coverage feature made last (a label's number is no arc's).
    creation.feature = 0;
    creation.tool_at_press = s->object_tool;
    if (!pos)
        return 15;
    creation.press = creation.last_vertex = creation.last = *pos;
    creation.start = to_object(s, *pos, s->page_relative);
    // The old selection goes first, so that the new line ends up as the only selected item.
    unselect_all(s);
    switch (s->object_tool) {
    case ANNOT_TOOL_TEXT:
    case ANNOT_TOOL_RECTANGLE:
    case ANNOT_TOOL_OVAL:
    case ANNOT_TOOL_POINT:
    case ANNOT_TOOL_MAP_RECTANGLE:
        return 0;
    case ANNOT_TOOL_POLYGON:
    case ANNOT_TOOL_POLYLINE:
    case ANNOT_TOOL_MAP_POLYGON:
        break;
    default:
        return 15;
    }
    if (s->kind == 2) {
        if (const int k = new_arc(s)) {
            ksmarc_insert_arc_point(s->cover, k, 0, creation.start.x, creation.start.y, 1);
            const AnnotFeatureRef ref{nullptr, &s->cover->arcs[k]};
            const int r = annot_add_feature_item(s, &ref, ANNOT_ITEM_ARC, 1);
            // 0 and 166 both let the arc keep its item. Any other result leaves creation.item
            // null, but the number stays in creation.feature, so add_vertex can still extend the
            // arc.
            if (r != 0 && r != 166)
                return 0;
            creation.item = s->current_item;
            annot_arc_frame_bounds(s, &ref, ANNOT_ITEM_ARC);
        }
        s->tool_class = 5;
        select_item(s, s->current_item);
        return 0;
    }
    VectorObject *o = nullptr;
    if (vs_poly(&o) != 0 || !o)
        return 0;
    // Later vertices are converted with the flag stored in the object, so they follow the choice
    // in force when the line was begun.
    o->page_flag = s->page_relative;
    apply_poly_style(s, o, true);
    vs_poly_pts(o, coordtype(s), 1, &creation.start, 0, 1);
    v_set_rotated_bounds(o, s->dshdr);
    o->x = creation.start.x;
    o->y = creation.start.y;
    // Both ends of the list are handed over by address because adding to the list can change
    // either of them.
    v_add_obj(s->first, nullptr, o, &s->last, &s->first);
    creation.object = o;
    if (annot_add_object_item(s, o, 1, 1) != 0) {
        // A line without an item could never be finished or seen: it leaves the list.
        vf_obj_from_list(o, &s->last, &s->first);
        creation.object = nullptr;
        return 0;
    }
    // annot_add_object_item leaves the new item in current_item. It is remembered separately
    // because current_item can change while the line is still being drawn.
    creation.item = s->current_item;
    s->tool_class = 5;
    select_item(s, creation.item);
    s->modified = 1;
    return 0;
}

// The common end of a finished object or feature.
int finish_common(AnnotDataStruct *s) {
    // Ends the drag and click tools and all coverage tools. Coverage features already exist in the
    // coverage and have been offered to the canvas; vector objects enter the list and get their
    // item only here. If nothing was made, the state is cleared and the result is still 0.
    if (s->kind < 0 || s->kind > 2) {
        clear_creation();
        return 0;
    }
    if (s->kind == 2) {
        if (creation.feature <= 0) {
            clear_creation();
            return 0;
        }
    } else {
        VectorObject *o = creation.object;
        // Null here is the normal outcome of a drag too small to make a shape, as well as of a
        // constructor that failed.
        if (!o) {
            clear_creation();
            return 0;
        }
        o->page_flag = s->page_relative;
        v_add_obj(s->first, nullptr, o, &s->last, &s->first);
        if (annot_add_object_item(s, o, 1, 1) != 0) {
            clear_creation();
            return 0;
        }
    }
    annot_update_scroll_extent(s);
    s->modified = 1;
    // The selection is emptied before the new item is selected, so the finished shape is the only
    // one selected.
    unselect_all(s);
    select_item(s, s->current_item);
    annot_selection_frame_clear(s);
    if (s->kind == 2)
        annot_post_selection_update(s);
    else
        annot_update_selection_bounds(s);
    if (s->view)
        vdialogItemInval(s->view);
    clear_creation();
    return 0;
}

// Completes the drawing at the release position. Most cases store a new object in creation.object,
// or a feature number, and break to finish_common. Vector lines and polygons return on their own,
// since begin has already put them in the list.
int finish(AnnotDataStruct *s, AnnotPoint16 *pos) {
    if (s->object_tool != creation.tool_at_press)
        return 15;
    KSVDPoint end = pos ? to_object(s, *pos, s->page_relative) : KSVDPoint{0, 0};
    // Both coordinates must differ, because a box without width or height is no shape: a drag from
    // (10, 10) to (40, 10) makes nothing.
    const bool moved = pos && pos->x != creation.press.x && pos->y != creation.press.y;
    const int ct = coordtype(s);
    // annot_order_corners changes these copies; creation.start and end keep the order of the drag,
    // which the conversions to cells below rely on.
    KSVDPoint a = creation.start, b = end;
    switch (s->object_tool) {
    case ANNOT_TOOL_TEXT: {
        if (s->kind != 0 && s->kind != 1)
            break;
        if (!pos)
            break;
        annot_order_corners(s, &a, &b);
        VectorObject *o = nullptr;
        if (!rotated(s) || s->page_relative) {
            // After sorting, the text sits at the left x and the second corner's y, and the height
            // is the vertical extent. Corners (2, 9) and (7, 4) put it at (2, 4) with height 5.
            if (vs_vtext(&o, ct, a.x, b.y, std::fabs(a.y - b.y)) != 0 || !o)
                break;
            v_set_rotated_bounds(o, s->dshdr);
        } else {
            double sc = 0, sr = 0, ec = 0, er = 0;
            // A corner that cannot be converted refuses the text rather than putting it at
            // 0, 0.
            bool ok = to_cell(s, creation.start, &sc, &sr) && to_cell(s, end, &ec, &er);
            // The text starts in the press column on the row of the release. far lies on that row,
            // as many columns away as the box has rows: press cell (10, 20) and release cell (30,
            // 26) give corner (10, 26) and far (16, 26).
            const KSVDPoint corner = cell_coord(s, sc, er, &ok);
            const KSVDPoint far = cell_coord(s, sc + std::fabs(sr - er), er, &ok);
            if (!ok)
                return refuse_conversion();
            const Dscoord d0{creation.start.x, creation.start.y, 0}, d1{corner.x, corner.y, 0};
            double height = 0;
            // The height is the ground distance in meters between the press and the text corner,
            // which share a column. If it cannot be computed, the height is 0.
            if (distance_coords_meters(&s->algorithm->coordspace, &d0, &d1, &height) != 0)
                height = 0;
            const CoordSpace &space = s->algorithm->coordspace;
            // The projection is tested for null before strcmp reads it. In geodetic coordinates
            // the height has to be in degrees, not meters.
            if (space.projection && strcmp(space.projection, "GEODETIC") == 0 &&
                space.coordinate_type == CoordSys_EN) {
                const Dscoord origin{0, 0, 0}, east{90, 0, 0}, north{0, 90, 0};
                double de = 0, dn = 0;
                if (distance_coords_meters(&space, &origin, &east, &de) != 0 ||
                    distance_coords_meters(&space, &origin, &north, &dn) != 0)
                    return 1;
                // dn spans 90 degrees of latitude, so dn / 90 is meters per degree. With dn at
                // 9,000,000 that is 100,000, and a height of 50,000 meters becomes 0.5 degrees.
                // The test avoids dividing by zero.
                if (dn != 0)
                    height /= dn / 90;
            }
            if (vs_vtext(&o, ct, corner.x, corner.y, height) != 0 || !o)
                break;
            // The bounds are set by hand to the diagonal of a square on the cell grid, from the
            // press to far, in place of the v_set_rotated_bounds call of the unrotated case.
            o->x1 = creation.start.x;
            o->y1 = creation.start.y;
            o->x2 = far.x;
            o->y2 = far.y;
        }
        o->page_flag = s->page_relative;
        for (int i = 0; i < 3; i++)
            o->text.clr[i] = s->colour[i];
        // finish_common takes the object from here and adds it to the list; until then nothing
        // else refers to it.
        creation.object = o;
        break;
    }
    case ANNOT_TOOL_RECTANGLE:
        if (s->kind == 2) {
            if (!pos)
                break;
            // An arc has no closed flag here, so the first corner is repeated as a fifth vertex.
            // The corners follow the outline, so no side crosses another.
            KSVDPoint v[5] = {a, {a.x, b.y}, b, {b.x, a.y}, a};
            if (rotated(s)) {
                // A corner that cannot be converted refuses the rectangle before its arc is
                // made.
                double sc = 0, sr = 0, ec = 0, er = 0;
                bool ok = to_cell(s, a, &sc, &sr) && to_cell(s, b, &ec, &er);
                // The two missing corners combine the column of one end with the row of the other,
                // which keeps the sides along the rows and columns of the rotated grid.
                v[1] = cell_coord(s, ec, sr, &ok);
                v[3] = cell_coord(s, sc, er, &ok);
                if (!ok)
                    return refuse_conversion();
            }
            if (!new_arc(s))
                break;
            const int k = creation.feature;
            // Only the fifth and last vertex asks for the recompute, when the outline is complete.
            for (int i = 0; i < 5; i++)
                add_arc_vertex(s, k, v[i], i == 4);
            arc_item(s, k);
        } else if (moved) {
            annot_order_corners(s, &a, &b);
            VectorObject *o = nullptr;
            if (vs_box(&o, ct, a.x, a.y, b.x, b.y) != 0 || !o)
                break;
            o->page_flag = s->page_relative;
            v_set_rotated_bounds(o, s->dshdr);
            apply_poly_style(s, o, false);
            if (s->kind == 1) {
                // Regions: a polygon of four corners on the cell grid.
                double sc = 0, sr = 0, ec = 0, er = 0;
                Dscoord c1{}, c2{};
                // A corner that cannot be converted refuses the rectangle rather than putting
                // it at 0, 0.
                if (!to_cell(s, creation.start, &sc, &sr) || !to_cell(s, end, &ec, &er) ||
                    cvt_cell_to_coord(s->dshdr, ec, sr, &c1) != 0 ||
                    cvt_cell_to_coord(s->dshdr, sc, er, &c2) != 0) {
                    // The box is not in the list yet, so it must be freed here; clear_creation
                    // would only drop pointers.
                    vf_obj(o);
                    g_pop_warning(nullptr, "%s", KSS_error_text());
                    clear_creation();
                    return 15;
                }
                // The unsorted ends will do, because the corners go round the outline whichever
                // way the drag went. Press cell (2, 3) and release cell (8, 7) give (2, 3), (8,
                // 3), (8, 7), (2, 7).
                const KSVDPoint corners[4] = {creation.start, {c1.x, c1.y}, end, {c2.x, c2.y}};
                o->poly.is_box = 0;
                // The closed flag supplies the last side, so four points are enough and the first
                // is not repeated as it is for an arc.
                o->poly.closed = 1;
                vs_poly_pts(o, ct, 4, corners, 0, 0);
                v_set_rotated_bounds(o, s->dshdr);
            }
            creation.object = o;
        }
        break;
    case ANNOT_TOOL_OVAL:
    case ANNOT_TOOL_MAP_RECTANGLE: {
        if (s->kind == 2 || !moved)
            break;
        annot_order_corners(s, &a, &b);
        VectorObject *o = nullptr;
        const int r = s->object_tool == ANNOT_TOOL_OVAL ? vs_oval(&o, ct, a.x, a.y, b.x, b.y)
                                                        : vs_map_box(&o, ct, a.x, a.y, b.x, b.y);
        if (r != 0 || !o)
            break;
        o->page_flag = s->page_relative;
        v_set_rotated_bounds(o, s->dshdr);
        // Only the oval takes the current width, fill, pen and colour; a map rectangle keeps what
        // vs_map_box gave it.
        if (s->object_tool == ANNOT_TOOL_OVAL) {
            o->oval.width = s->line_width;
            o->oval.fill = s->fill_style;
            o->oval.pen = s->line_style;
            for (int i = 0; i < 3; i++)
                o->oval.clr[i] = s->colour[i];
        }
        creation.object = o;
        break;
    }
    case ANNOT_TOOL_POINT:
        if (!pos)
            break;
        if (s->kind == 2) {
            const int k = annot_cover_add_point(s);
            // A failed label leaves a number that is not positive, and finish_common then ends
            // without marking the annotation as modified.
            creation.feature = k;
            if (k > 0) {
                s->cover->labels[k].x = end.x;
                s->cover->labels[k].y = end.y;
                const AnnotFeatureRef ref{nullptr, &s->cover->labels[k]};
                annot_add_feature_item(s, &ref, ANNOT_ITEM_LABEL, 1);
            }
        } else {
            VectorObject *o = nullptr;
            if (vs_point(&o, ct, end.x, end.y) == 0 && o) {
                o->page_flag = s->page_relative;
                v_set_rotated_bounds(o, s->dshdr);
                for (int i = 0; i < 3; i++)
                    o->point.clr[i] = s->colour[i];
                creation.object = o;
            }
        }
        break;
    case ANNOT_TOOL_POLYGON:
    case ANNOT_TOOL_POLYLINE:
    case ANNOT_TOOL_MAP_POLYGON: {
        if (s->kind == 2) {
            // A coverage polygon is closed by repeating its first vertex at the end; a polyline
            // arc stays open. Either way the release position adds no vertex, and the case goes on
            // to finish_common.
            if (s->object_tool == ANNOT_TOOL_POLYGON && creation.feature > 0) {
                const int k = creation.feature;
                const ArcArc &arc = s->cover->arcs[k];
                // vertices holds x and y alternately, so entries 0 and 1 are the first point. They
                // are copied into a KSVDPoint before the insertion changes the arc.
                if (arc.vertex_count > 0)
                    add_arc_vertex(s, k, {arc.vertices[0], arc.vertices[1]}, true);
                const AnnotFeatureRef ref{nullptr, &s->cover->arcs[k]};
                annot_arc_frame_bounds(s, &ref, ANNOT_ITEM_ARC);
            }
            break;
        }
        VectorObject *o = creation.object;
        if (!o)
            return 15;
        if (pos && pos->x != creation.last_vertex.x && pos->y != creation.last_vertex.y) {
            const KSVDPoint p = to_object(s, *pos, o->page_flag);
            vs_poly_pts(o, ct, 1, &p, 0, 1);
            o->page_flag = s->page_relative;
            v_set_rotated_bounds(o, s->dshdr);
        }
        // The style is applied again so that a width, colour or arrowhead chosen while drawing
        // reaches the finished line.
        apply_poly_style(s, o, true);
        if (s->object_tool != ANNOT_TOOL_POLYLINE) {
            const bool map = s->object_tool == ANNOT_TOOL_MAP_POLYGON;
            o->type = map ? VOBJ_MAP_POLYGON : VOBJ_POLYGON;
            o->poly.closed = 1;
            o->poly.is_map = map ? 1 : 0;
            // The item's type has to follow the object's, since insert_vertex chooses its branch
            // by the item type.
            if (creation.item)
                vdomainSetObjectType(s->domain, creation.item, o->type);
        }
        if (s->view)
            vdialogItemInval(s->view);
        annot_update_scroll_extent(s);
        s->modified = 1;
        notify_change(CHANGE_ANNOTATION, nullptr);
        // Returns past finish_common on purpose: begin has already added this object and its item,
        // and adding them again would put it in the list twice.
        return 0;
    }
    default:
        return 15;
    }
    return finish_common(s);
}

// Extends the line or polygon started by begin. Text, rectangle, oval and point tools have no
// intermediate vertices, so their clicks are accepted and ignored with 0.
int add_vertex(AnnotDataStruct *s, AnnotPoint16 *pos) {
    switch (s->object_tool) {
    case ANNOT_TOOL_TEXT:
    case ANNOT_TOOL_RECTANGLE:
    case ANNOT_TOOL_OVAL:
    case ANNOT_TOOL_POINT:
        return 0;
    case ANNOT_TOOL_POLYGON:
    case ANNOT_TOOL_POLYLINE:
    case ANNOT_TOOL_MAP_POLYGON:
        break;
    default:
        return 15;
    }
    if (s->object_tool != creation.tool_at_press)
        return 15;
    if (s->kind == 2) {
        if (creation.feature <= 0)
            return 15;
        if (pos && (pos->x != creation.press.x || pos->y != creation.press.y)) {
            const int k = creation.feature;
            const KSVDPoint p = to_object(s, *pos, 0);
            add_arc_vertex(s, k, p, false);
            const AnnotFeatureRef ref{nullptr, &s->cover->arcs[k]};
            annot_arc_frame_bounds(s, &ref, ANNOT_ITEM_ARC);
            if (creation.item) {
                // The item's rectangle is not derived from the arc on its own, so it is set again
                // after each vertex; otherwise the canvas would keep the extent of the shorter
                // line.
                set_item_bounds(s, creation.item, arc_rect(s, s->cover->arcs[k]));
                redraw_unselected(s, creation.item);
            }
        }
    } else {
        VectorObject *o = creation.object;
        if (!o)
            return 15;
        // A second click on the same pixel, as in a double click, adds no vertex. A change in one
        // coordinate is enough to add one.
        if (pos && (pos->x != creation.last_vertex.x || pos->y != creation.last_vertex.y)) {
            const KSVDPoint p = to_object(s, *pos, o->page_flag);
            vs_poly_pts(o, coordtype(s), 1, &p, 0, 1);
            // The new vertex changes the curve, so the spline is rebuilt with the object's current
            // setting before the bounds are taken from it.
            v_set_spline(o, coordtype(s), o->poly.curved);
            v_set_rotated_bounds(o, s->dshdr);
            o->x = o->x1;
            o->y = o->y1;
            creation.last_vertex = *pos;
            vrect r{0, 0, 0, 0};
            annot_object_window_rect(s, o, &r);
            // The line is drawn on both sides of its path, so half its width in pixels is added
            // all round. Width 4 at 1.5 pixels per point gives 3, and a rectangle of 10, 10, 20,
            // 20 becomes 7, 7, 26, 26.
            const int grow = static_cast<int>(o->poly.width * s->points_to_pixels / 2);
            r = {static_cast<short>(r.x - grow), static_cast<short>(r.y - grow),
                 static_cast<short>(r.w + 2 * grow), static_cast<short>(r.h + 2 * grow)};
            if (creation.item)
                set_item_bounds(s, creation.item, r);
            if (o->type == VOBJ_POLY && o->poly.line_tag != 0) {
                redraw_unselected(s, creation.item);
            } else {
                annot_selection_frame_clear(s);
                if (s->view)
                    vdialogItemInval(s->view);
                annot_update_selection_bounds(s);
            }
        }
    }
    if (pos) {
        creation.last = *pos;
    }
    notify_change(CHANGE_ANNOTATION, nullptr);
    return 0;
}

// Works on the current item of a finished or selected shape, not on the drawing in progress, so it
// reads nothing from creation and does not look at the tool.
int insert_vertex(AnnotDataStruct *s, AnnotPoint16 *pos) {
    int index = 0, flag = 0;
    vdomainObject *item = s->current_item;
    if (!pos || !annot_find_vertex_insert_place(s, item, pos->x, pos->y, &index, &flag)) {
        g_pop_warning(nullptr, "%s",
                      "Unable to find an Annotation object to add the point to.\nPlease select "
                      "an appropriate line object and try again.");
        return 15;
    }
    auto *data = static_cast<AnnotItemData *>(item->data);
    // A copy taken before the change, because set_item_bounds overwrites the item's rectangle and
    // the old area is still needed for the redraw.
    const vrect old = item->bounds;
    vrect now{0, 0, 0, 0};
    if (item->type == VOBJ_POLY || item->type == VOBJ_POLYGON || item->type == VOBJ_MAP_POLYGON) {
        if (!data || !data->object)
            return 15;
        VectorObject *o = data->object;
        const KSVDPoint p = to_object(s, *pos, o->page_flag);
        if (index > 0 && flag)
            index--;
        if (vs_poly_pt_insert(o, coordtype(s), index, &p) != 0)
            return 15;
        v_set_spline(o, coordtype(s), o->poly.curved);
        v_set_rotated_bounds(o, s->dshdr);
        annot_object_window_rect(s, o, &now);
        annot_object_rect(s, o, &now);
    } else if (item->type == ANNOT_ITEM_ARC) {
        if (!data || !data->feature || !s->cover)
            return 15;
        auto *arc = static_cast<ArcArc *>(data->feature);
        int k = 0;
        // The item knows its arc only by address, while the insertion wants the number. Arcs are
        // counted from 1, so k left at 0 means the arc is not in this coverage.
        for (int i = 1; s->cover->arcs && i <= s->cover->arc_count; i++)
            if (&s->cover->arcs[i] == arc)
                k = i;
        if (k == 0)
            return 15;
        const KSVDPoint p = to_object(s, *pos, 0);
        if (ksmarc_insert_arc_point(s->cover, k, index, p.x, p.y, 0) < 0) {
            g_pop_warning(nullptr, "%s", KSS_error_text());
            return 15;
        }
        const AnnotFeatureRef ref{nullptr, arc};
        annot_arc_frame_bounds(s, &ref, ANNOT_ITEM_ARC);
        now = arc_rect(s, *arc);
    } else {
        return 15;
    }
    set_item_bounds(s, item, now);
    annot_selection_frame_clear(s);
    vrect both{0, 0, 0, 0};
    // The redraw covers the old and the new rectangle together, so that no part of the former
    // outline stays on the screen.
    vrectUnion(&old, &now, &both);
    if (s->view)
        vdomainviewInvalRect(s->view, &both, 0);
    if (item->type == ANNOT_ITEM_ARC)
        annot_post_selection_update(s);
    else
        annot_update_selection_bounds(s);
    notify_change(CHANGE_ANNOTATION, nullptr);
    return 0;
}

} // namespace

// Sorts two corners in place. Unrotated, x and y are sorted separately: (8, 9) and (2, 4) become
// (2, 4) and (8, 9) for raw coordinates off the page, and (2, 9) and (8, 4) otherwise.
void annot_order_corners(AnnotDataStruct *s, KSVDPoint *a, KSVDPoint *b) {
    if (!rotated(s)) {
        if (a->x > b->x)
            std::swap(a->x, b->x);
        const bool ascending = coordtype(s) == CoordSys_RAW && !s->page_relative;
        if (ascending ? a->y > b->y : a->y < b->y)
            std::swap(a->y, b->y);
        return;
    }
    double ax = 0, ay = 0, bx = 0, by = 0;
    // In a rotated space object coordinates do not tell left from right on the screen, so the
    // comparison uses window positions. The points are then swapped whole, because exchanging a
    // single coordinate would produce different corners.
    annot_point_convert(s, a->x, a->y, &ax, &ay, 0, s->page_relative);
    annot_point_convert(s, b->x, b->y, &bx, &by, 0, s->page_relative);
    // Top-left on the screen: the smaller window x and the larger window y (y grows upward).
    if (ax > bx || ay < by)
        std::swap(*a, *b);
}

// Drops the pointers into this annotation without following or freeing them. A drawing that
// belongs to another annotation is left alone.
void annot_tool_forget(AnnotDataStruct *s) {
    if (creation.state == s)
        creation = AnnotCreation{};
}

// After a rebuild the remembered item pointer is stale while the object or arc behind it still
// exists, so the new item is found by what its data points to.
void annot_tool_items_rebuilt(AnnotDataStruct *s) {
    if (creation.state != s || !creation.item)
        return;
    // Cleared before the search, so that finding no match leaves null, which the drawing code can
    // handle, and not the old pointer.
    creation.item = nullptr;
    // creation.item is only ever set for arcs and vector lines, never for labels, so the number
    // can be used as an arc index here.
    const void *feature = s->kind == 2 && s->cover && creation.feature > 0
                              ? &s->cover->arcs[creation.feature]
                              : nullptr;
    const int n = vdomainGetObjectCount(s->domain);
    for (int i = 0; i < n; i++) {
        vdomainObject *item = vdomainGetObjectAt(s->domain, i);
        const auto *data = static_cast<const AnnotItemData *>(item ? item->data : nullptr);
        // Each pointer must be non-null before it is compared; otherwise a null object would match
        // the first item that carries none.
        if (data && ((creation.object && data->object == creation.object) ||
                     (feature && data->feature == feature))) {
            creation.item = item;
            return;
        }
    }
}

// Entry point for all pointer events. It settles whose drawing the shared state holds and that a
// coverage exists before dispatching, so the handlers can rely on both. 15 means the event was
// refused.
int annot_tool_event(AnnotDataStruct *s, AnnotPoint16 *pos, int event) {
    if (!s || !s->domain)
        return 15;
    // A drawing left open in another annotation is abandoned here; its objects stay in that
    // annotation's list.
    if (creation.state != s) {
        creation = AnnotCreation{};
        creation.state = s;
    }
    // An empty coverage is made on the first event that needs it, whichever event that is.
    if (s->kind == 2 && !s->cover && ksmarc_new_cover(&s->cover) != 0) {
        g_pop_warning(nullptr, "Error creating ARC/INFO coverage\nLast error was: %s",
                      KSS_error_text());
        return 15;
    }
    switch (event) {
    case ANNOT_TOOL_BEGIN:
        return begin(s, pos);
    case ANNOT_TOOL_FINISH:
        return finish(s, pos);
    case ANNOT_TOOL_ADD_VERTEX:
        return add_vertex(s, pos);
    case ANNOT_TOOL_INSERT_VERTEX:
        return insert_vertex(s, pos);
    case ANNOT_TOOL_START_POINT:
        // Hands the press position back through pos; it is 0, 0 if no drawing has begun since the
        // state was reset.
        if (pos)
            *pos = creation.press;
        return 0;
    default:
        return 15;
    }
}
