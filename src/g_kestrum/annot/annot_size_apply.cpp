// A handle drag's resize or move of the selection: every selected object taken from the drag
// start bounds onto the drag rectangle.
#include "annot_handles.h"
#include "annot_items.h"
#include "annot_text.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"
#include "rovuzu/vexception.h"

#include <cmath>

namespace {

// Maps canvas pixels from the drag start bounds (origin O) to the drag rectangle (origin N). With
// a start of x 10, width 100 and a drag rectangle of x 10, width 200, sx is 2 and x 60 lands at 10
// + 2 * 50 = 110.
struct Frame {
    double ox, oy, nx, ny, sx, sy; // T(p) = N + S (p - O), canvas pixels
    void apply(double x, double y, double *tx, double *ty) const {
        *tx = nx + sx * (x - ox);
        *ty = ny + sy * (y - oy);
    }
};

// Canvas rectangles hold shorts, so values are clamped before the cast: 40000.7 gives 32767 and
// -3.9 gives -3. NaN and both infinities give 0, not a limit.
short trunc16(double v) {
    return static_cast<short>(std::isfinite(v) ? std::fmax(-32768.0, std::fmin(32767.0, v)) : 0);
}

// The bounds call takes a set, so the item is wrapped in a temporary one that is destroyed here.
void set_bounds(AnnotDataStruct *s, vdomainObject *item, const vrect &r) {
    vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
    vdomainAddToObjectSet(one, item);
    _vdomainSetObjectBounds(s->domain, one, &r);
    vdomainDestroyObjectSet(one);
}

vrect corners(AnnotDataStruct *s, double x1, double y1, double x2, double y2, int page) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    annot_point_convert(s, x1, y1, &ax, &ay, 0, page);
    annot_point_convert(s, x2, y2, &bx, &by, 0, page);
    vrect r{};
    vrectSetPoints(trunc16(ax), trunc16(ay), trunc16(bx), trunc16(by), &r);
    return r;
}

// The object taken through the frame; false when it is left as it is.
bool size_object(AnnotDataStruct *s, vdomainObject *item, VectorObject *o, const Frame &f) {
    // The page flag picks the coordinates the object is stored in, so the same flag must go to
    // every conversion, there and back.
    const int page = o->page_flag;
    double a[2], c1[2], c2[2];
    if (annot_point_convert(s, o->x, o->y, &a[0], &a[1], 0, page) != 0 ||
        annot_point_convert(s, o->x1, o->y1, &c1[0], &c1[1], 0, page) != 0 ||
        annot_point_convert(s, o->x2, o->y2, &c2[0], &c2[1], 0, page) != 0)
        return false;
    const bool keeps_shape = o->type == VOBJ_TEXT || o->type == VOBJ_POINT;
    // A shape with no width or no height, such as a level line with y1 equal to y2, is left alone.
    // Text and points pass, as they are placed by their anchor.
    if (!keeps_shape && (o->x1 == o->x2 || o->y1 == o->y2))
        return false;
    double ta[2], t1[2], t2[2];
    f.apply(a[0], a[1], &ta[0], &ta[1]);
    f.apply(c1[0], c1[1], &t1[0], &t1[1]);
    f.apply(c2[0], c2[1], &t2[0], &t2[1]);
    double mx = 0, my = 0;
    // The moved anchor goes back to object coordinates because v_scale_object takes its offset in
    // those. Every conversion that can refuse comes before that call, so a refusal leaves the
    // object untouched.
    if (annot_point_convert(s, ta[0], ta[1], &mx, &my, 1, page) != 0)
        return false;
    double fx = f.sx, fy = f.sy;
    if (o->type == VOBJ_POINT) {
        fx = fy = 1;
    } else if (o->type != VOBJ_TEXT) {
        // The factor is measured from the moved corners and made positive: corners at 10 and 30
        // that move 30 apart give 30 / 20 = 1.5. Corners that meet on the canvas would divide by
        // zero, so they give 1.
        fx = c2[0] != c1[0] ? std::fabs((t2[0] - t1[0]) / (c2[0] - c1[0])) : 1;
        fy = c2[1] != c1[1] ? std::fabs((t2[1] - t1[1]) / (c2[1] - c1[1])) : 1;
    }
    if (v_scale_object(o, fx, fy, mx - o->x, my - o->y) != 0)
        return false;
    const int type = s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    // The curve is set again from the scaled points, so this has to follow the scaling.
    if ((o->type == VOBJ_POLY || o->type == VOBJ_POLYGON) && o->poly.curved)
        v_set_spline(o, type, 1);
    if (s->dshdr)
        v_set_rotated_bounds(o, s->dshdr);
    vrect r{};
    if (o->type == VOBJ_POINT) {
        // A point gets an 8 by 8 box centred on its new place: at x 100 it runs from 96 to 104.
        r = {static_cast<short>(trunc16(ta[0]) - 4), static_cast<short>(trunc16(ta[1]) - 4), 8, 8};
    } else if (o->type == VOBJ_TEXT || o->type == VOBJ_VTEXT) {
        // Text extents come from drawing it, with r passed to receive the rectangle. The save and
        // restore keep the drawing's graphics state from reaching later drawing.
        vexFrame([&] {
            vdrawGSave();
            if (o->type == VOBJ_TEXT)
                annot_draw_text(s, o, &r, 1);
            else
                annot_draw_vtext(s, o, &r, 1);
            vdrawGRestore();
        });
        // When drawing reports no extent, the box comes from the object's own corners.
        if (r.w == 0 && r.h == 0)
            r = corners(s, o->x1, o->y1, o->x2, o->y2, page);
    } else {
        r = corners(s, o->x1, o->y1, o->x2, o->y2, page);
        annot_item_rect_margin(s, o, &r);
    }
    set_bounds(s, item, r);
    return true;
}

// A coverage feature taken through the frame: an arc scaled about its lowest corner, a label
// point moved; false for another type (which ends the resize).
bool size_feature(AnnotDataStruct *s, vdomainObject *item, const Frame &f) {
    auto *data = static_cast<AnnotItemData *>(item->data);
    // Returning true without a change lets the loop in annot_size_apply go on to the next item; a
    // failed conversion below does the same.
    if (item->type >= 14 && item->type <= 16)
        return true;
    if (!data || !data->feature || (item->type != ANNOT_ITEM_ARC && item->type != ANNOT_ITEM_LABEL))
        return false;
    double px = 0, py = 0, tx = 0, ty = 0, mx = 0, my = 0;
    if (item->type == ANNOT_ITEM_ARC) {
        auto *arc = static_cast<ArcArc *>(data->feature);
        if (annot_point_convert(s, arc->xmin, arc->ymin, &px, &py, 0, 0) != 0)
            return true;
        f.apply(px, py, &tx, &ty);
        if (annot_point_convert(s, tx, ty, &mx, &my, 1, 0) != 0)
            return true;
        // The offset is worked out from the old corner before the call. The canvas box is then
        // built from the arc's limits as they stand after it.
        annot_arc_transform(s, arc, f.sx, f.sy, mx - arc->xmin, my - arc->ymin);
        vrect r = corners(s, arc->xmin, arc->ymax, arc->xmax, arc->ymin, 0);
        annot_feature_rect_margin(s, item, &r);
        set_bounds(s, item, r);
        return true;
    }
    auto *label = static_cast<ArcLabel *>(data->feature);
    if (annot_point_convert(s, label->x, label->y, &px, &py, 0, 0) != 0)
        return true;
    f.apply(px, py, &tx, &ty);
    if (annot_point_convert(s, tx, ty, &mx, &my, 1, 0) != 0)
        return true;
    // Scale factors of 1 mean the label is only moved, whatever the drag's proportions.
    annot_label_move(s, label, 1, 1, mx - label->x, my - label->y);
    vrect r{static_cast<short>(trunc16(tx) - 2), static_cast<short>(trunc16(ty) - 2), 4, 4};
    annot_feature_rect_margin(s, item, &r);
    set_bounds(s, item, r);
    return true;
}

} // namespace

void annot_size_apply(AnnotDataStruct *s) {
    if (!s || !s->domain)
        return;
    const vrect o = s->drag_start_rect, n = s->drag_rect;
    // The start size is the divisor of both scale factors, so an empty start rectangle ends the
    // resize before anything changes.
    if (o.w == 0 || o.h == 0)
        return;
    const Frame f{static_cast<double>(o.x),       static_cast<double>(o.y),
                  static_cast<double>(n.x),       static_cast<double>(n.y),
                  static_cast<double>(n.w) / o.w, static_cast<double>(n.h) / o.h};
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    annot_refresh_handles(s);
    // The flag stays 0 while the loop sets bounds and goes back to 1 after it. An early return
    // added in between would leave it at 0.
    s->domain_change = 0;
    int page = -1;
    for (vdomainObject *item : set->objects) {
        if (s->kind == 2) {
            if (!size_feature(s, item, f))
                break;
            continue;
        }
        auto *data = static_cast<AnnotItemData *>(item->data);
        // An item that is not a vector object ends the loop, but those already resized keep their
        // new size.
        if (item->type > 11 || !data || !data->object)
            break;
        // The first object fixes the page flag for the whole drag. With flags 0, 1, 0 the second
        // object is passed over and the third is resized.
        if (page == -1)
            page = data->object->page_flag;
        if (data->object->page_flag == page)
            size_object(s, item, data->object, f);
    }
    s->domain_change = 1;
    const vrect before = s->selection_rect;
    vrect after{0, 0, 0, 0};
    // Needs the set alive and the new bounds in place, so it sits between the loop and the
    // destroy.
    annot_rect_of_set(s->domain, &after, set);
    vdomainDestroyObjectSet(set);
    annot_selection_marks_refresh(s);
    if (s->view) {
        vrect area{};
        // Covers the old and the new place, so the picture left behind is redrawn too. The
        // negative inset widens the area by 8 pixels on each side.
        vrectUnion(&before, &after, &area);
        vrectInset(&area, -8, -8, &area);
        vdomainviewInvalRect(s->view, &area, 4);
    }
    s->selection_rect = after;
    s->modified = 1;
    // Sent last, so a listener finds the new selection rectangle and the modified flag already
    // stored.
    notify_change(CHANGE_ANNOTATION, nullptr);
}
