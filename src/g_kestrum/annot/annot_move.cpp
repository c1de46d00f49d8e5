// Moving annotation objects with their canvas items, and their stacking order.
#include "annot_move.h"

#include "annot_classes.h"
#include "annot_entry.h"
#include "annot_handles.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"

#include <cstdio>
#include <string>

namespace {

// Works out one canvas slot for the whole selection, then moves each vector object in the stored
// list to the matching end. In canvas order A B C D with B and D selected, the search from the top
// skips D and stops at C, so bringing to front puts B and D after C.
void restack(AnnotDataStruct *s, bool front) {
    vdomainObjectSet *set = annot_selection_set(s);
    // With nothing to restack the state is left alone and not marked modified. A set that is
    // returned belongs to this function, which destroys it after the last loop has read it.
    if (!set)
        return;
    annot_refresh_handles(s);
    // The domain's order runs back to front: the front is after its last unselected object.
    vdomainObject *after = nullptr;
    // Sending to back needs no search: a null position stands for the very back. For the front,
    // null means that every object is selected, so the canvas shuffle is skipped.
    bool any = !front;
    for (int i = vdomainGetObjectCount(s->domain) - 1; front && i >= 0 && !after; i--) {
        vdomainObject *o = vdomainGetObjectAt(s->domain, i);
        if (!vdomainIsSelected(s->domain, s->selection, o))
            after = o;
    }
    any = any || after;
    s->domain_change = 0;
    if (any)
        _vdomainShuffleObjects(s->domain, set, after);
    s->domain_change = 1;
    for (vdomainObject *o : set->objects) {
        auto *data = static_cast<AnnotItemData *>(o->data);
        // Types above 11 are not vector objects and have no place in the list kept by first and
        // last.
        if (!data || !data->object || o->type > 11)
            continue;
        if (front)
            v_move_to_front(data->object, &s->last, &s->first);
        else
            v_move_to_back(data->object, &s->last, &s->first);
    }
    vdomainDestroyObjectSet(set);
    if (s->view)
        vdialogItemInval(s->view);
    annot_post_selection_update(s);
    s->modified = 1;
}

// The displacement of a move in the object's own coordinates (map or page), and the target.
bool displacement(AnnotDataStruct *s, const vdomainObject *item, short dx, short dy, int move_to,
                  int page, double *ddx, double *ddy, double *tx, double *ty) {
    // Both the item's corner and its target are converted and then subtracted, because dx and dy
    // are canvas units. With bounds.x at 100, a relative dx of 15 and an absolute dx of 115 give
    // the same target, 115. The bounds must still be those from before the move.
    double ox = 0, oy = 0;
    if (annot_point_convert(s, item->bounds.x, item->bounds.y, &ox, &oy, 1, page) != 0)
        return false;
    const double px = move_to ? dx : item->bounds.x + dx, py = move_to ? dy : item->bounds.y + dy;
    if (annot_point_convert(s, px, py, tx, ty, 1, page) != 0)
        return false;
    *ddx = *tx - ox;
    *ddy = *ty - oy;
    return true;
}

void report_move(const char *name, int move_to, double x, double y, double tx, double ty) {
    char text[160];
    if (move_to)
        snprintf(text, sizeof text, "%s moved to (%.3lf,%.3lf)", name, tx, ty);
    else
        snprintf(text, sizeof text, "%s moved by (%.3lf,%.3lf)", name, x, y);
    annot_status(text);
}

// Sets the error before the warning reads its text, and returns 0 so that callers can pass the
// refusal straight on.
int unknown_type(int type) {
    kss_error::unknown_vector_object_type(std::to_string(type).c_str());
    g_pop_warning(nullptr, "%s", KSS_error_text());
    return 0;
}

int coordtype(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

} // namespace

int annot_object_move(AnnotDataStruct *s, short dx, short dy, vdomainObject *item, int move_to,
                      VectorObject *o, int report) {
    if (!s || !item || !o)
        return 0;
    // Only a relative move by zero is nothing to do; with move_to set, (0, 0) is a real target.
    if (!move_to && dx == 0 && dy == 0)
        return 1;
    double ddx = 0, ddy = 0, tx = 0, ty = 0;
    const bool known = o->type >= 0 && o->type <= 11;
    // This check must come before the name lookup below, which uses the type as an index from 0 to
    // 11.
    if (!known)
        return unknown_type(o->type);
    if (!displacement(s, item, dx, dy, move_to, o->page_flag, &ddx, &ddy, &tx, &ty))
        return 0;
    // The report is made before the fields change, since a point's target is worked out as its old
    // x and y plus the displacement.
    const char *name = annot_object_type_names[o->type];
    // A point is translated by the displacement like every other object.
    if (report)
        report_move(name, move_to || o->type == VOBJ_POINT, ddx, ddy,
                    o->type == VOBJ_POINT ? o->x + ddx : tx,
                    o->type == VOBJ_POINT ? o->y + ddy : ty);
    o->x += ddx;
    o->y += ddy;
    o->x1 += ddx;
    o->y1 += ddy;
    o->x2 += ddx;
    o->y2 += ddy;
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
        for (int i = 0; i < o->poly.npts; i++) {
            o->poly.pts[i].x += ddx;
            o->poly.pts[i].y += ddy;
        }
        // The spline is rebuilt after the loop, so that it follows the moved points.
        if (o->poly.curved)
            v_set_spline(o, coordtype(s), 1);
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        // Members get the same item and offsets, so each takes its displacement from the group's
        // canvas bounds. They pass report 0, which leaves one status message for the whole group.
        // Nested groups recurse in the same way.
        for (VectorObject *m = o->group.first; m; m = m->next)
            if (!annot_object_move(s, dx, dy, item, move_to, m, 0))
                return 0;
        break;
    default:
        break;
    }
    // Comes last because the bounds depend on the coordinates just changed.
    v_set_rotated_bounds(o, s->dshdr);
    return 1;
}

int annot_coverage_object_move(AnnotDataStruct *s, short dx, short dy, vdomainObject *item,
                               int move_to, int report) {
    auto *data = item ? static_cast<AnnotItemData *>(item->data) : nullptr;
    if (!s || !data)
        return 0;
    // These items are accepted without changing any stored feature.
    if (item->type >= 14 && item->type <= 16)
        return 1;
    if (item->type != ANNOT_ITEM_ARC && item->type != ANNOT_ITEM_LABEL)
        return unknown_type(item->type);
    if (!move_to && dx == 0 && dy == 0)
        return 1;
    double ddx = 0, ddy = 0, tx = 0, ty = 0;
    if (!displacement(s, item, dx, dy, move_to, 0, &ddx, &ddy, &tx, &ty))
        return 0;
    if (report)
        report_move(item->type == ANNOT_ITEM_ARC ? "ARC Line Vector" : "ARC Point", move_to, ddx,
                    ddy, tx, ty);
    if (item->type == ANNOT_ITEM_ARC) {
        if (auto *a = static_cast<ArcArc *>(data->feature)) {
            a->xmin += ddx, a->xmax += ddx, a->ymin += ddy, a->ymax += ddy;
            // Vertices are stored as x, y pairs in one array: vertex 3 has its x at index 6 and
            // its y at index 7.
            for (int i = 0; i < a->vertex_count; i++) {
                a->vertices[2 * i] += ddx;
                a->vertices[2 * i + 1] += ddy;
            }
        }
    } else if (auto *l = static_cast<ArcLabel *>(data->feature)) {
        l->x += ddx;
        l->y += ddy;
    }
    return 1;
}

int annot_canvas_drop(vdomainview *item, vdomainObjectSet *moved, short dx, short dy, int move_to) {
    auto *s = item ? static_cast<AnnotDataStruct *>(vdialogItemGetData(item)) : nullptr;
    if (!item || !moved || !s)
        return 1;
    // The tool class decides first: 1 needs a pending handle redraw, 2 goes on to the move, 6
    // accepts the drop without touching stored objects, and other classes refuse it.
    if (s->tool_class == 1 && !s->pending_handle_redraw)
        return 0;
    if (s->tool_class != 1 && s->tool_class != 2)
        return s->tool_class == 6 ? 1 : 0;
    if (s->kind == 0 || s->kind == 1) {
        for (vdomainObject *o : moved->objects) {
            if (o->type > 11)
                return 1;
            s->domain_change = 1;
            auto *data = static_cast<AnnotItemData *>(o->data);
            // An item without data passes a null object, which the move answers with 0, so the
            // drop is refused.
            if (!annot_object_move(s, dx, dy, o, move_to, data ? data->object : nullptr, 1))
                return 0;
        }
    } else if (s->kind == 2) {
        for (vdomainObject *o : moved->objects) {
            if (o->type < 12 || o->type > 16)
                return 1;
            if (!annot_coverage_object_move(s, dx, dy, o, move_to, 1))
                return 0;
        }
    } else {
        return 1;
    }
    // Reached only when the loop has gone through every object, so one notice covers the whole
    // drop.
    if (!moved->objects.empty())
        notify_change(CHANGE_ANNOTATION, nullptr);
    return 1;
}

void annot_selection_to_front(AnnotDataStruct *s) {
    restack(s, true);
}

void annot_selection_to_back(AnnotDataStruct *s) {
    restack(s, false);
}
