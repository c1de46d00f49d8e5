// Window cells, map coordinates and page fractions of an annotated window: the matrices between
// them, the rebuild of the canvas objects, the resize of the selected objects after a handle
// drag, and the selection kept across a rebuild.
#include "annot_size.h"

#include "annot_entry.h"
#include "annot_handles.h"
#include "annot_hit.h"
#include "annot_items.h"
#include "annot_objset.h"
#include "annot_state.h"
#include "annot_text.h"
#include "annot_tool.h"
#include "notify.h"
#include "records.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"
#include "rovuzu/vexception.h"

#include <cmath>

namespace {

// The inverse of an affine matrix a, b, c, d, tx, ty; the identity when there is none.
void invert(const double *m, double *out) {
    // The matrix gives x' = a x + c y + tx and y' = b x + d y + ty. {2, 0, 0, -4, 10, 100} has det
    // -8 and the inverse {0.5, 0, 0, -0.25, -5, 25}: x = 3 goes to 16 and back to 3. m and out
    // must be different arrays, since m is still read after out is written.
    const double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0 || !std::isfinite(det)) {
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; i++)
            out[i] = identity[i];
        return;
    }
    out[0] = m[3] / det;
    out[1] = -m[1] / det;
    out[2] = -m[2] / det;
    out[3] = m[0] / det;
    out[4] = -(out[0] * m[4] + out[2] * m[5]);
    out[5] = -(out[1] * m[4] + out[3] * m[5]);
}

// What the matrices are made from: the corners, the page corners and the canvas size.
void matrix_key(const AnnotDataStruct *s, double *key) {
    // These ten values decide when make_matrices runs again, so a further corner or size that it
    // comes to use belongs here too. The count of ten is also fixed in same_key and in the
    // callers' arrays.
    const Algorithm *a = s->algorithm;
    const Dscoord &tl = a->TopLeftCorner, &br = a->AdjustedBottomRight;
    const Dscoord &p1 = a->pagesize.PageExtents.TopLeftCorner,
                  &p2 = a->pagesize.PageExtents.BottomRightCorner;
    const double values[10] = {tl.x,
                               tl.y,
                               br.x,
                               br.y,
                               p1.x,
                               p1.y,
                               p2.x,
                               p2.y,
                               static_cast<double>(annot_canvas_width(s)),
                               static_cast<double>(annot_canvas_height(s))};
    for (int i = 0; i < 10; i++)
        key[i] = values[i];
}

bool same_key(const double *a, const double *b) {
    // Two NaN count as equal here, unlike with ==; otherwise one NaN corner would make every
    // comparison fail and the matrices would be made again on each call.
    for (int i = 0; i < 10; i++)
        if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

short short16(double v) {
    // Converting a double that does not fit a short is undefined, so the value is held in range
    // first: 40000 becomes 32767, and infinity or NaN becomes 0.
    return static_cast<short>(std::isfinite(v) ? std::fmax(-32768.0, std::fmin(32767.0, v)) : 0);
}

// The window rectangle of two corners of an object (truncated).
vrect corners(AnnotDataStruct *s, double x1, double y1, double x2, double y2, int page) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    // The 0 asks for window cells from the object's coordinates; a 1 in its place is used below
    // for the way back. page is the object's page_flag.
    annot_point_convert(s, x1, y1, &ax, &ay, 0, page);
    annot_point_convert(s, x2, y2, &bx, &by, 0, page);
    vrect r{};
    vrectSetPoints(short16(std::trunc(ax)), short16(std::trunc(ay)), short16(std::trunc(bx)),
                   short16(std::trunc(by)), &r);
    return r;
}

// A text's or vertical text's rectangle as the text drawer measures it (the corners when nothing
// could be measured).
vrect text_rect(AnnotDataStruct *s, VectorObject *o) {
    vrect r = annot_measure_text(s, o);
    if (r.w == 0 && r.h == 0)
        r = corners(s, o->x1, o->y1, o->x2, o->y2, o->page_flag);
    return r;
}

int coordinate_type(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

int scale_object(AnnotDataStruct *s, VectorObject *o, double sx, double sy, double dx, double dy) {
    const int rc = s->dshdr ? v_scale_rotated_object(s->dshdr, o, sx, sy, dx, dy)
                            : v_scale_object(o, sx, sy, dx, dy);
    if (rc == 0 && s->dshdr)
        v_set_rotated_bounds(o, s->dshdr);
    return rc;
}

// After the objects got their rectangles: the selection rectangle and handles, the area of the
// old and new ones redrawn, the refresh for the tools that show the selection, the scroll extent
// and the announcement.
void finish(AnnotDataStruct *s, const vdomainObjectSet *set) {
    vrect after{0, 0, 0, 0};
    annot_selection_rect(s->domain, &after, set);
    annot_selection_marks_refresh(s);
    if (s->view) {
        // s->selection_rect still holds the rectangle from before the change and is replaced only
        // after the union, so that the redraw covers both the old place and the new.
        vrect area{};
        vrectUnion(&s->selection_rect, &after, &area);
        annot_grow_handles(&area);
        vdomainviewInvalRect(s->view, &area, 4);
    }
    s->selection_rect = after;
    if (s->tool_class == 1 || s->tool_class == 2 ||
        (s->tool_class == 6 && (s->edit_submode == 1 || s->edit_submode == 2)))
        annot_post_selection_update(s);
    annot_update_scroll_extent(s);
    notify_change(CHANGE_ANNOTATION, nullptr);
}

// One object that is not a text: scaled so that its drawn outline (line width included) fills
// the new rectangle.
void size_one(AnnotDataStruct *s, vdomainObject *item, VectorObject *o, const vrect &from,
              const vrect &to, const vdomainObjectSet *set) {
    const double x1 = to.x, y1 = to.y, w1 = to.w, h1 = to.h, w0 = from.w, h0 = from.h;
    double sx = 1, sy = 1, ax = x1, ay = y1;
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_BOX:
    case VOBJ_POLYGON:
    case VOBJ_OVAL:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON: {
        const double width = o->type == VOBJ_OVAL ? o->oval.width : o->poly.width;
        const double lw = width * s->points_to_pixels;
        // The line's share is taken out of both rectangles before dividing. For a box with a line
        // of 1.5 pixels kx is 1 and ky is 0, so going from 11 by 10 to 21 by 20 gives sx = 20 / 10
        // = 2 and sy = 20 / 10 = 2, where the plain ratio 21 / 11 would fall short. Lines under
        // one pixel get no correction.
        double cx = 0, cy = 0, kx = 0, ky = 0;
        if (lw >= 1) {
            const double half = lw / 2;
            cx = half;
            cy = o->type == VOBJ_OVAL ? half - 1.0 : half - 0.5;
            kx = lw - 0.5;
            ky = lw - 1.5;
        }
        if (w0 - kx == 0 || h0 - ky == 0)
            return;
        sx = (w1 - kx) / (w0 - kx);
        sy = (h1 - ky) / (h0 - ky);
        ax = x1 + cx;
        ay = y1 + h1 - cy;
        break;
    }
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        if (w0 == 0 || h0 == 0)
            return;
        sx = w1 / w0;
        sy = h1 / h0;
        ay = y1 + h1;
        break;
    default: // a point keeps its size
        break;
    }
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return;
    annot_refresh_handles(s);
    // domain_change is 0 while this code itself alters canvas objects, and each path that clears
    // it has to set it again. The returns above therefore all come before this line.
    s->domain_change = 0;
    double mx = 0, my = 0;
    // The anchor cell is turned back into the object's coordinates, and the move is its distance
    // from the x1, y1 corner. If either step fails the item keeps its bounds, while the flag and
    // the display are still brought up to date.
    if (annot_point_convert(s, ax, ay, &mx, &my, 1, o->page_flag) == 0 &&
        scale_object(s, o, sx, sy, mx - o->x1, my - o->y1) == 0) {
        vrect r{};
        if (o->type == VOBJ_POINT)
            r = {to.x, to.y, 8, 8};
        else
            r = corners(s, o->x1, o->y1, o->x2, o->y2, o->page_flag);
        annot_object_rect(s, o, &r);
        annot_set_object_bounds(s, item, r);
    }
    s->domain_change = 1;
    finish(s, set);
}

// Window cells: T(p) = N + S (p - O).
struct Frame {
    double ox, oy, nx, ny, sx, sy;
    void apply(double x, double y, double *tx, double *ty) const {
        *tx = nx + sx * (x - ox);
        *ty = ny + sy * (y - oy);
    }
};

// The callers have made sure that from.w and from.h are not 0. From {10, 20, 100, 50} to {10, 20,
// 200, 100}, S is (2, 2), O is (10, 70) and N is (10, 120), so (60, 45) goes to (110, 70). For raw
// coordinates O and N lie on the edge at y instead of y + h, which gives the same mapping.
Frame frame_of(const AnnotDataStruct *s, const vrect &from, const vrect &to) {
    const bool raw = coordinate_type(s) == CoordSys_RAW;
    return {static_cast<double>(from.x),        raw ? from.y : static_cast<double>(from.y) + from.h,
            static_cast<double>(to.x),          raw ? to.y : static_cast<double>(to.y) + to.h,
            static_cast<double>(to.w) / from.w, static_cast<double>(to.h) / from.h};
}

// One of several objects (or a text) taken through the frame.
void size_through(AnnotDataStruct *s, vdomainObject *item, VectorObject *o, const Frame &f) {
    const int page = o->page_flag;
    // Three points are taken to window cells: the point x, y that the object is moved by, and its
    // two corners. Nothing is written to the object before scale_object, so the returns ahead of
    // it leave the object as it was.
    double a[2], c1[2], c2[2];
    if (annot_point_convert(s, o->x, o->y, &a[0], &a[1], 0, page) != 0 ||
        annot_point_convert(s, o->x1, o->y1, &c1[0], &c1[1], 0, page) != 0 ||
        annot_point_convert(s, o->x2, o->y2, &c2[0], &c2[1], 0, page) != 0)
        return;
    double ta[2], t1[2], t2[2];
    f.apply(a[0], a[1], &ta[0], &ta[1]);
    f.apply(c1[0], c1[1], &t1[0], &t1[1]);
    f.apply(c2[0], c2[1], &t2[0], &t2[1]);
    if (o->type != VOBJ_TEXT && o->type != VOBJ_POINT && (o->x1 == o->x2 || o->y1 == o->y2))
        return;
    double mx = 0, my = 0;
    if (annot_point_convert(s, ta[0], ta[1], &mx, &my, 1, page) != 0)
        return;
    double fx = f.sx, fy = f.sy;
    if (o->type == VOBJ_POINT) {
        fx = fy = 1;
    } else if (o->type != VOBJ_TEXT) {
        // The ratio comes to the absolute value of the frame's factor, or to 1 where both corners
        // share a cell coordinate and there is nothing to divide by. A text takes the frame's
        // factors as they are.
        fx = c2[0] != c1[0] ? std::fabs((t2[0] - t1[0]) / (c2[0] - c1[0])) : 1;
        fy = c2[1] != c1[1] ? std::fabs((t2[1] - t1[1]) / (c2[1] - c1[1])) : 1;
    }
    if (!std::isfinite(fx) || !std::isfinite(fy) ||
        scale_object(s, o, fx, fy, mx - o->x, my - o->y))
        return;
    vrect r{};
    // A point has a fixed 8 by 8 rectangle around its new place: the cell (100.6, 50.2) gives {96,
    // 46, 8, 8}.
    if (o->type == VOBJ_POINT)
        r = {short16(std::trunc(ta[0]) - 4), short16(std::trunc(ta[1]) - 4), 8, 8};
    else if (o->type == VOBJ_TEXT || o->type == VOBJ_VTEXT)
        r = text_rect(s, o);
    else
        r = corners(s, o->x1, o->y1, o->x2, o->y2, page);
    annot_object_rect(s, o, &r);
    annot_set_object_bounds(s, item, r);
}

void size_vector_selection(AnnotDataStruct *s, const vdomainObjectSet *set) {
    const vrect from = s->drag_start_rect, to = s->drag_rect;
    // A single object other than a text goes to size_one, which allows for the line width. Several
    // objects, or a text, go through one shared frame, so that they keep their places relative to
    // each other.
    if (set->objects.size() == 1) {
        vdomainObject *item = set->objects[0];
        const auto *data = static_cast<AnnotItemData *>(item->data);
        VectorObject *o = data ? data->object : nullptr;
        if (o && item->type <= VOBJ_LAST_TYPE && o->type != VOBJ_TEXT && o->type != VOBJ_VTEXT) {
            size_one(s, item, o, from, to, set);
            return;
        }
    }
    if (from.w == 0 || from.h == 0)
        return;
    const Frame f = frame_of(s, from, to);
    annot_refresh_handles(s);
    s->domain_change = 0;
    // The first object's page_flag decides which objects take part: with flags 0, 0, 1 the third
    // stays as it is. An item that is no vector object ends the loop, but restoring the flag and
    // finish still follow.
    int page = -1;
    for (vdomainObject *item : set->objects) {
        const auto *data = static_cast<AnnotItemData *>(item->data);
        if (item->type < 0 || item->type > VOBJ_LAST_TYPE || !data || !data->object)
            break;
        if (page == -1)
            page = data->object->page_flag;
        if (data->object->page_flag == page)
            size_through(s, item, data->object, f);
    }
    s->domain_change = 1;
    finish(s, set);
}

// A coverage feature taken through the frame; false for a type that ends the resize.
bool size_feature(AnnotDataStruct *s, vdomainObject *item, const Frame &f) {
    // true goes on with the next item, whether or not this one was changed; false ends the loop in
    // size_arc_selection. Items of these types are passed over.
    if (item->type >= 14 && item->type <= ANNOT_ITEM_TIC)
        return true;
    const auto *data = static_cast<AnnotItemData *>(item->data);
    if (item->type != ANNOT_ITEM_ARC && item->type != ANNOT_ITEM_LABEL)
        return false;
    if (!data || !data->feature)
        return true;
    double px = 0, py = 0, tx = 0, ty = 0, mx = 0, my = 0;
    if (item->type == ANNOT_ITEM_ARC) {
        // The corner the arc scales about.
        auto *arc = static_cast<ArcArc *>(data->feature);
        if (annot_point_convert(s, arc->xmin, arc->ymin, &px, &py, 0, 0) != 0)
            return true;
        f.apply(px, py, &tx, &ty);
        if (annot_point_convert(s, tx, ty, &mx, &my, 1, 0) != 0 || !std::isfinite(f.sx) ||
            !std::isfinite(f.sy))
            return true;
        annot_arc_transform(s, arc, f.sx, f.sy, mx - arc->xmin, my - arc->ymin);
        vrect r = corners(s, arc->xmin, arc->ymax, arc->xmax, arc->ymin, 0);
        annot_feature_rect(s, item, &r);
        annot_set_object_bounds(s, item, r);
        return true;
    }
    auto *label = static_cast<ArcLabel *>(data->feature);
    if (annot_point_convert(s, label->x, label->y, &px, &py, 0, 0) != 0)
        return true;
    f.apply(px, py, &tx, &ty);
    if (annot_point_convert(s, tx, ty, &mx, &my, 1, 0) != 0)
        return true;
    // A label keeps its size, hence the factors of 1, and just moves with the frame. Its 4 by 4
    // rectangle is centred on the cell: tx = 50.9 gives x = 48.
    annot_label_move(s, label, 1, 1, mx - label->x, my - label->y);
    vrect r{short16(std::trunc(tx) - 2), short16(std::trunc(ty) - 2), 4, 4};
    annot_feature_rect(s, item, &r);
    annot_set_object_bounds(s, item, r);
    return true;
}

void size_arc_selection(AnnotDataStruct *s, const vdomainObjectSet *set) {
    const vrect from = s->drag_start_rect, to = s->drag_rect;
    if (from.w == 0 || from.h == 0)
        return;
    const Frame f = frame_of(s, from, to);
    annot_refresh_handles(s);
    s->domain_change = 0;
    for (vdomainObject *item : set->objects)
        if (!size_feature(s, item, f))
            break;
    s->domain_change = 1;
    finish(s, set);
}

// The canvas objects of the earlier layout taken off the domain (the objects themselves stay).
void discard_canvas_objects(AnnotDataStruct *s) {
    annot_drop_handles(s);
    const int n = vdomainGetObjectCount(s->domain);
    if (n > 0) {
        // The items are collected first and removed in one call, since removing them one by one
        // would shift the positions that the loop counts through.
        vdomainObjectSet *all = vdomainCreateObjectSet(s->domain);
        for (int i = 0; i < n; i++)
            vdomainAddToObjectSet(all, vdomainGetObjectAt(s->domain, i));
        s->domain_change = 0;
        _vdomainRemoveObjects(s->domain, all);
        s->domain_change = 1;
        vdomainDestroyObjectSet(all);
    }
    s->current_item = nullptr;
    s->object_count = 0;
    s->selection_rect = {0, 0, 0, 0};
}

bool in_current_device(const DestStruct *w) {
    // Only addresses are compared and w is not followed, so the question can be asked before
    // anything is known about the window. annot_size_rebuild does so before it reads
    // window->annotation.
    for (DestStruct *d = current_device ? current_device->first_dest : nullptr; d; d = d->next)
        if (d == w)
            return true;
    return false;
}

// The four matrices from the algorithm and the canvas size.
void make_matrices(AnnotDataStruct *s) {
    const Algorithm *a = s->algorithm;
    // The key is stored before the type is checked, so after a refused coordinate type
    // annot_size_follow_matrices does not repeat the warning until the key changes. The matrices
    // keep their earlier values in that case.
    matrix_key(s, s->matrices_key);
    s->matrices_set = true;
    const int type = a->coordspace.coordinate_type;
    if (type != CoordSys_RAW && type != CoordSys_EN && type != CoordSys_LL) {
        g_pop_warning(s->window_dialog, "%s", "Algorithm has no coordinate information");
        return;
    }
    const Dscoord &tl = a->TopLeftCorner, &br = a->AdjustedBottomRight;
    const Dscoord &p1 = a->pagesize.PageExtents.TopLeftCorner,
                  &p2 = a->pagesize.PageExtents.BottomRightCorner;
    // With a canvas of 400 by 200, TL (1000, 5000) and BR (3000, 4000), window_to_map is {5, 0, 0,
    // 5, 1000, 4000}, and the cell (100, 50) is (1500, 4250) on the map. A canvas size of 0 gives
    // a factor of 0, and invert then answers with the identity.
    const double w = annot_canvas_width(s), h = annot_canvas_height(s);
    // X = TL.x + x (BR.x - TL.x) / w, Y = BR.y + y (TL.y - BR.y) / h; page fractions likewise
    // over the page extents.
    const double window_to_map[6] = {w != 0 ? (br.x - tl.x) / w : 0, 0,    0,
                                     h != 0 ? (tl.y - br.y) / h : 0, tl.x, br.y};
    const double page_to_map[6] = {p2.x - p1.x, 0, 0, p1.y - p2.y, p1.x, p2.y};
    for (int i = 0; i < 6; i++) {
        s->view_matrices[0][i] = window_to_map[i];
        s->view_matrices[3][i] = page_to_map[i];
    }
    // Index 0 is window to map, 1 map to window, 2 map to page and 3 page to map.
    invert(s->view_matrices[0], s->view_matrices[1]);
    invert(s->view_matrices[3], s->view_matrices[2]);
}

} // namespace

// The full set-up for a new layout records the key both as matrices_key and as layout_key.
// annot_size_follow_matrices renews the matrices alone, so layout_key still tells which layout was
// last set up in full, and annot_size_view_changed can report that the view has moved on since.
void annot_size_setup_matrices(AnnotDataStruct *s) {
    if (!s || !s->algorithm)
        return;
    // The window's view: its origin, the domain bounds over the canvas.
    if (s->dest && s->domain && s->view) {
        s->canvas_offset_x = s->view->originX;
        s->canvas_offset_y = s->view->originY;
        s->domain_change = 0;
        s->page_rect = {0, 0, short16(annot_canvas_width(s)), short16(annot_canvas_height(s))};
        s->domain_change = 1;
    }
    const Algorithm *a = s->algorithm;
    // A point is 1/72 inch, and the mean of two resolutions divided by 72 is their sum over 144:
    // 96 and 96 dots per inch give 1.333 pixels per point.
    s->points_to_pixels = (a->DotsPerInchAcross + a->DotsPerInchDown) / 144.0;
    make_matrices(s);
    for (int i = 0; i < 10; i++)
        s->layout_key[i] = s->matrices_key[i];
    s->layout_set = true;
}

void annot_size_follow_matrices(AnnotDataStruct *s) {
    if (!s || !s->algorithm)
        return;
    double key[10];
    matrix_key(s, key);
    if (!s->matrices_set || !same_key(key, s->matrices_key))
        make_matrices(s);
}

// Answers 0 as long as no layout has been set up, since there is none to be out of date.
int annot_size_view_changed(const AnnotDataStruct *s) {
    if (!s || !s->algorithm || !s->layout_set)
        return 0;
    double key[10];
    matrix_key(s, key);
    return same_key(key, s->layout_key) ? 0 : 1;
}

// Returns 0 only when there is no current window; 1 does not mean that anything was rebuilt. The
// order inside matters: remember the selection, remove the old items, set up the matrices, make
// the new items, select again.
int annot_size_rebuild(DestStruct *window) {
    // The palette's state is the current window's; another window's is rebuilt from its own.
    DestStruct *current = app_current_window();
    if (!current)
        return 0;
    AnnotDataStruct *s = annot_current();
    if (!s || !window)
        return 1;
    if (window == current && s->dest == window) {
        annot_selection_keep(s, 1);
    } else {
        if (!in_current_device(window))
            return 1;
        if (auto *held = static_cast<AnnotDataStruct *>(window->annotation))
            s = held;
        if (s->dest != window)
            return 1;
        annot_selection_keep(s, 0);
    }
    if (!s->domain || !annot_state_alive(s))
        return 1;
    discard_canvas_objects(s);
    annot_size_setup_matrices(s);
    s->not_all_shown = 0;
    annot_frames_free(s);
    s->visible_rect = s->page_rect;
    s->domain_change = 0;
    if (s->kind == 0 || s->kind == 1) {
        vexFrame([] { vdrawGSave(); });
        annot_canvas_clear(s->window_dialog, s->view);
        for (VectorObject *o = s->first; o; o = o->next)
            annot_add_object_item(s, o, 1, 1);
        vexFrame([] { vdrawGRestore(); });
    } else if (s->kind == 2 && s->cover) {
        annot_add_coverage_items(s, s->cover);
    } else {
        s->domain_change = 1;
        return 1;
    }
    s->domain_change = 1;
    annot_tool_items_rebuilt(s);
    // The items are new but the objects behind them are the same, so the selection is found again
    // by object address. This needs the new items to be in place.
    annot_selection_keep(s, 2);
    annot_update_scroll_extent(s);
    notify_change(CHANGE_ANNOTATION, nullptr);
    return 1;
}

// Makes the item the sole selection and resizes it from its present bounds to s->drag_rect, which
// has to be set before the call.
void annot_size_object(vdomainObject *item, AnnotDataStruct *s) {
    if (!s || !item || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    const bool alone = set && set->objects.size() == 1 && set->objects[0] == item;
    if (!alone) {
        s->domain_change = 0;
        if (set)
            _vdomainUnselectObjects(s->domain, s->selection, set);
        vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
        vdomainAddToObjectSet(one, item);
        _vdomainSelectObjects(s->domain, s->selection, one);
        vdomainDestroyObjectSet(one);
        s->domain_change = 1;
    }
    if (set)
        vdomainDestroyObjectSet(set);
    s->drag_start_rect = item->bounds;
    annot_size_apply(s);
}

void annot_size_apply(AnnotDataStruct *s) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    if (s->kind == 0 || s->kind == 1)
        size_vector_selection(s, set);
    else if (s->kind == 2)
        size_arc_selection(s, set);
    vdomainDestroyObjectSet(set);
    s->modified = 1;
}

// Mode 1 remembers the selection, mode 2 selects it again and any other mode forgets it. Only the
// addresses of objects or features are kept, because a rebuild replaces the canvas items; the
// objects themselves must live through it.
void annot_selection_keep(AnnotDataStruct *s, int mode) {
    if (!s)
        return;
    if (mode == 1) {
        s->remembered.clear();
        vdomainObjectSet *set =
            s->domain && s->selection ? vdomainGetObjectSet(s->domain, s->selection) : nullptr;
        if (!set)
            return;
        for (vdomainObject *item : set->objects) {
            const auto *data = static_cast<AnnotItemData *>(item->data);
            // An item without an object or a usable feature is remembered as a pair of nulls,
            // which matches nothing, as both search functions refuse a null pointer.
            if (s->kind == 2)
                s->remembered.emplace_back(nullptr, item->type >= ANNOT_ITEM_ARC &&
                                                            item->type <= ANNOT_ITEM_TIC && data
                                                        ? data->feature
                                                        : nullptr);
            else
                s->remembered.emplace_back(data ? data->object : nullptr, nullptr);
        }
        vdomainDestroyObjectSet(set);
        return;
    }
    if (mode != 2) {
        s->remembered.clear();
        return;
    }
    if (!s->domain || !s->selection || s->remembered.empty())
        return;
    vdomainObjectSet *again = vdomainCreateObjectSet(s->domain);
    for (int i = 0; i < vdomainGetObjectCount(s->domain); i++) {
        vdomainObject *item = vdomainGetObjectAt(s->domain, i);
        const auto *data = static_cast<AnnotItemData *>(item->data);
        if (!data)
            continue;
        const bool was = s->kind == 2
                             ? annot_selection_was_selected_feature(s, data->feature, item->type)
                             : annot_selection_was_selected(s, data->object);
        if (was)
            vdomainAddToObjectSet(again, item);
    }
    if (!again->objects.empty()) {
        s->domain_change = 0;
        _vdomainSelectObjects(s->domain, s->selection, again);
        s->domain_change = 1;
        annot_selection_rect(s->domain, &s->selection_rect, again);
        annot_selection_marks_refresh(s);
    }
    vdomainDestroyObjectSet(again);
}

int annot_selection_was_selected(const AnnotDataStruct *s, const VectorObject *object) {
    if (!s || !object)
        return 0;
    for (const auto &[o, feature] : s->remembered)
        if (o == object)
            return 1;
    return 0;
}

int annot_selection_was_selected_feature(const AnnotDataStruct *s, const void *feature, int type) {
    // The type range is the one used when remembering, so an item of another type is not taken for
    // a coverage feature.
    if (!s || !feature || type < ANNOT_ITEM_ARC || type > ANNOT_ITEM_TIC)
        return 0;
    for (const auto &[o, f] : s->remembered)
        if (f == feature)
            return 1;
    return 0;
}
