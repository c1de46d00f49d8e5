// Canvas items of annotation objects and coverage features.
#include "annot_items.h"
#include "annot_objset.h"
#include "annot_text.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"
#include "rovuzu/vexception.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Cuts toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
short trunc16(double v) {
    return static_cast<short>(std::trunc(v));
}

// Two corners (window y upward): x = W1.x, y = W2.y, width W2.x - W1.x, height W1.y - W2.y.
vrect corners_rect(AnnotDataStruct *s, double x1, double y1, double x2, double y2, int page) {
    const AnnotCanvasPoint a = annot_canvas_point(s, x1, y1, page),
                           b = annot_canvas_point(s, x2, y2, page);
    // The sizes are cut after subtracting, not taken from the cut corners: x from 10.6 to 20.5
    // gives width 9. The first point must be the upper left one in the window, or a size turns
    // negative.
    return {trunc16(a.x), trunc16(b.y), trunc16(b.x - a.x), trunc16(a.y - b.y)};
}

bool overlaps_visible(const AnnotDataStruct *s, const vrect &r) {
    const vrect &v = s->visible_rect;
    // The comparisons are strict, so a rectangle that merely touches the edge of the visible area
    // does not overlap it.
    return r.x < v.x + v.w && v.x < r.x + r.w && r.y < v.y + v.h && v.y < r.y + r.h;
}

// 166 after counting and flagging an object that the visibility test drops; 0 to go on.
int outside(AnnotDataStruct *s, const vrect &r, bool remembered) {
    // An object that was selected before is kept even out of view, so that it still gets an item.
    if (overlaps_visible(s, r) || remembered)
        return 0;
    // A dropped object still counts, so object_count can be higher than the number of items on the
    // canvas.
    s->object_count++;
    s->not_all_shown = 1;
    return 166;
}

// Reports the type in quotes, such as "99", through the error text and a warning. It returns 15,
// the same code as the other failures, so callers can pass it on directly.
int unknown_type(int type) {
    char text[32];
    snprintf(text, sizeof text, "\"%d\"", type);
    KSS_setup_error_text(KSS_ERR_UNKNOWN_VECTOR_OBJECT_TYPE,
                         (std::string("Unknown vector object type: ") + text).c_str());
    g_pop_warning(nullptr, "%s", KSS_error_text());
    return 15;
}

// Last step for both kinds of item. The count and current_item change just on success, so a failed
// item leaves no trace in the state.
int finish(AnnotDataStruct *s, vdomainObject *item, const vrect &r, AnnotItemData *data, int show) {
    if (!data) {
        // The item is already in the domain at this point, and without data it would belong to no
        // object or feature. It is taken out again through a set that holds it alone.
        vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
        vdomainAddToObjectSet(one, item);
        _vdomainRemoveObjects(s->domain, one);
        vdomainDestroyObjectSet(one);
        return 15;
    }
    annot_set_object_bounds(s, item, r);
    item->selectable = true;
    item->data = data;
    vdomainSetObjectVisible(s->domain, item, show == 1);
    s->object_count++;
    s->current_item = item;
    return 0;
}

// Points the items of one kind at the records of a list that moved from `old` to `now`.
void rebase(AnnotDataStruct *s, int kind, uintptr_t old, uintptr_t now, size_t size, int count) {
    // If the list did not move, the stored pointers are still good and the walk over the domain is
    // skipped.
    if (old == now || !s->domain)
        return;
    for (int i = 0; i < vdomainGetObjectCount(s->domain); i++) {
        vdomainObject *o = vdomainGetObjectAt(s->domain, i);
        auto *data = static_cast<AnnotItemData *>(o->data);
        if (o->type != kind || !data || !data->feature)
            continue;
        const auto at = reinterpret_cast<uintptr_t>(data->feature);
        // Records are numbered from 1, so a list of count records spans count + 1 slots. The
        // addresses are compared as integers because the old list may be gone and must not be
        // read. Each pointer keeps its offset: record 3 of the old list becomes record 3 of the
        // new one.
        if (at >= old && at < old + size * static_cast<size_t>(count + 1))
            data->feature = reinterpret_cast<void *>(now + (at - old));
    }
}

} // namespace

int annot_cover_add_arc(AnnotDataStruct *s) {
    if (!s || !s->cover)
        return -1;
    // Address and count are taken before the call, since adding a record may move the list and
    // changes what the cover holds. Items drawn earlier point into that list and would be left
    // with stale addresses without the rebase.
    const auto old = reinterpret_cast<uintptr_t>(s->cover->arcs);
    const int before = s->cover->arc_count;
    const int k = ksmarc_add_arc(s->cover);
    rebase(s, ANNOT_ITEM_ARC, old, reinterpret_cast<uintptr_t>(s->cover->arcs), sizeof(ArcArc),
           before);
    return k;
}

int annot_cover_add_point(AnnotDataStruct *s) {
    if (!s || !s->cover)
        return -1;
    // The same steps as for arcs, on the label list; rebase touches label items alone.
    const auto old = reinterpret_cast<uintptr_t>(s->cover->labels);
    const int before = s->cover->lab_count;
    const int k = ksmarc_add_point(s->cover);
    rebase(s, ANNOT_ITEM_LABEL, old, reinterpret_cast<uintptr_t>(s->cover->labels),
           sizeof(ArcLabel), before);
    return k;
}

AnnotItemData *annot_item_data_new(vdomain *, vdomainObject *, VectorObject *object) {
    // The nothrow form gives null when memory runs out, which finish handles by removing the item.
    return new (std::nothrow) AnnotItemData{object, nullptr};
}

// Works out the window rectangle for the object's type, then adds the item and hands it to finish.
// Returns 0 when an item was made, 166 when the object is out of view, and 15 on failure.
int annot_add_object_item(AnnotDataStruct *s, VectorObject *o, int show, int measure) {
    if (!s || !o || !s->domain)
        return 15;
    vrect r{0, 0, 0, 0};
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_BOX:
    case VOBJ_OVAL:
    case VOBJ_POLYGON:
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON: {
        r = corners_rect(s, o->x1, o->y1, o->x2, o->y2, o->page_flag);
        // The visibility test uses the plain corner rectangle and comes before annot_object_rect,
        // so objects that are dropped skip that step. It applies to state kind 0 alone.
        if (s->kind == 0)
            if (const int out = outside(s, r, annot_selection_was_selected(s, o)))
                return out;
        annot_object_rect(s, o, &r);
        break;
    }
    case VOBJ_TEXT: {
        // Measured in a saved drawing state; with nothing being drawn there is none to save, and
        // the rectangle comes from the corners.
        vexFrame([&] {
            vdrawGSave();
            annot_draw_text(s, o, &r, 1);
            vdrawGRestore();
        });
        // A rectangle still at zero size means that the measuring gave nothing.
        if (r.w == 0 && r.h == 0)
            r = corners_rect(s, o->x1, o->y1, o->x2, o->y2, o->page_flag);
        break;
    }
    case VOBJ_POINT: {
        const AnnotCanvasPoint p = annot_canvas_point(s, o->x, o->y, o->page_flag);
        // A point gets a 4 by 4 square around it, then 2 more on each side: a point at 100, 50
        // ends with its corner at 96, 46 and a size of 8.
        r = {static_cast<short>(trunc16(p.x) - 2), static_cast<short>(trunc16(p.y) - 2), 4, 4};
        r = {static_cast<short>(r.x - 2), static_cast<short>(r.y - 2), 8, 8};
        break;
    }
    case VOBJ_VTEXT: {
        r = corners_rect(s, o->x1, o->y1, o->x2, o->y2, o->page_flag);
        if (s->kind == 0)
            if (const int out = outside(s, r, annot_selection_was_selected(s, o)))
                return out;
        if (measure) {
            vexFrame([&] {
                vdrawGSave();
                annot_draw_vtext(s, o, &r, 1);
                vdrawGRestore();
            });
        }
        break;
    }
    default:
        return unknown_type(o->type);
    }
    vdomainObject *item = vdomainAddObject(s->domain, o->type, &r, nullptr);
    if (!item)
        return 15;
    return finish(s, item, r, annot_item_data_new(s->domain, item, o), show);
}

void annot_add_coverage_items(AnnotDataStruct *s, ArcCoverage *c) {
    if (!c)
        return;
    for (int k = 1; k <= c->arc_count; k++) {
        // The reference lives just for the call. The item keeps the feature pointer inside it, so
        // the coverage's lists must outlive the items or be followed by rebase. The result is
        // ignored, so one feature out of view does not stop the rest.
        const AnnotFeatureRef f{c, &c->arcs[k]};
        annot_add_feature_item(s, &f, ANNOT_ITEM_ARC, 1);
    }
    for (int k = 1; k <= c->lab_count; k++)
        if (!c->labels[k].deleted) {
            const AnnotFeatureRef f{c, &c->labels[k]};
            annot_add_feature_item(s, &f, ANNOT_ITEM_LABEL, 1);
        }
    for (int k = 1; k <= c->tic_count; k++)
        if (!c->tics[k].deleted) {
            const AnnotFeatureRef f{c, &c->tics[k]};
            annot_add_feature_item(s, &f, ANNOT_ITEM_TIC, 1);
        }
}

int annot_add_feature_item(AnnotDataStruct *s, const AnnotFeatureRef *f, int kind, int show) {
    if (!s || !f || !f->feature || !s->domain)
        return 15;
    vrect r{0, 0, 0, 0};
    switch (kind) {
    case ANNOT_ITEM_ARC: {
        const auto *arc = static_cast<const ArcArc *>(f->feature);
        r = corners_rect(s, arc->xmin, arc->ymax, arc->xmax, arc->ymin, 0);
        break;
    }
    case ANNOT_ITEM_LABEL: {
        const auto *label = static_cast<const ArcLabel *>(f->feature);
        const AnnotCanvasPoint p = annot_canvas_point(s, label->x, label->y, 0);
        // Here the 2 is taken off before cutting, unlike for annotation points: 1.5 gives 0, where
        // cutting first would give -1.
        r = {trunc16(p.x - 2), trunc16(p.y - 2), 4, 4};
        break;
    }
    // These kinds are counted but get no canvas item, and the call still reports success.
    case 14:
    case 15:
        s->object_count++;
        return 0;
    case ANNOT_ITEM_TIC: {
        const auto *tic = static_cast<const ArcTic *>(f->feature);
        const AnnotCanvasPoint p = annot_canvas_point(s, tic->x, tic->y, 0);
        // Six on each side plus the centre make 13: a tic at 100 covers 94 to 106.
        r = {trunc16(p.x - 6), trunc16(p.y - 6), 13, 13};
        break;
    }
    default:
        return unknown_type(kind);
    }
    // Features are tested for visibility whatever the state's kind, unlike annotation objects.
    if (const int out = outside(s, r, annot_selection_was_selected_feature(s, f->feature, kind)))
        return out;
    vdomainObject *item = vdomainAddObject(s->domain, kind, &r, nullptr);
    if (!item)
        return 15;
    // annot_feature_rect takes the item, so this step has to wait until the item exists. The
    // rectangle it leaves in r is the one finish sets as the bounds.
    if (kind == ANNOT_ITEM_ARC)
        annot_feature_rect(s, item, &r);
    if (kind == ANNOT_ITEM_TIC)
        item->draggable = false; // tics keep their place on the sheet
    // A feature's item has a null object and a set feature, the pointer that rebase looks for. If
    // the allocation failed, the null goes on to finish, which removes the item and returns 15.
    AnnotItemData *data = annot_item_data_new(s->domain, item, nullptr);
    if (data)
        data->feature = f->feature;
    return finish(s, item, r, data, show);
}
