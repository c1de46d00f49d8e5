// The undo record of deletions, text kind switches, map-item promotion and canvas erasing
// (annot_objset.h).
#include "annot_objset.h"

#include "annot_items.h"
#include "annot_map_item.h"
#include "annot_palette.h"
#include "annot_text.h"
#include "notify.h"
#include "records.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"
#include "rovuzu/vdomain.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vrect.h"
#include "rovuzu/vwindow.h"

#include <cmath>

namespace {

// Keeps copies of vector objects about to be deleted so they can be put back, and swaps or retypes
// objects in place on the canvas. A deletion calls annot_undo_begin once and then annot_undo_save
// for each object; annot_undo_restore later hands the copies back to the state's object list and
// empties the record. Each vector object is paired with a canvas item, so the changes here keep
// list, item type, item bounds and selection in step. While domain_change is 0 the canvas observer
// ignores changes to selection and bounds, which is how these functions alter the canvas without
// triggering it.
bool undo_kept_for(const AnnotDataStruct *s) {
    return s->kind == 0 || s->kind == 1;
}

// Without an algorithm there is no coordinate space to ask, so objects are treated as raw.
int objset_coordinate_type(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

// The palette's undo entry follows the record, and the palette shows it again.
void refresh_undo_entry(AnnotDataStruct *s) {
    // The entry is updated before the palette item is invalidated, so the repaint shows the new
    // state.
    annot_palette_update_undo(s);
    if (s->change_palette)
        vdialogItemInval(s->change_palette);
}

// The set returned by the kit belongs to the caller and is destroyed here; a missing domain,
// selection or set counts as 0.
int selected_item_count(AnnotDataStruct *s) {
    if (!s->domain || !s->selection)
        return 0;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    const int n = set ? static_cast<int>(set->objects.size()) : 0;
    if (set)
        vdomainDestroyObjectSet(set);
    return n;
}

// Gives the index in the domain's drawing order, or -1 when the object is not in it.
int drawing_position(vdomain *d, const vdomainObject *o) {
    for (int i = 0; i < vdomainGetObjectCount(d); i++)
        if (vdomainGetObjectAt(d, i) == o)
            return i;
    return -1;
}

// Moves one canvas object to the back of the drawing order, then `steps` places forward.
void restack(vdomain *d, vdomainObject *o, int steps) {
    vdomainObjectSet *one = vdomainCreateObjectSet(d);
    vdomainAddToObjectSet(one, o);
    _vdomainShuffleObjects(d, one, nullptr);
    for (int i = 0; i < steps; i++) {
        // The index is read again on each pass because every shuffle moves the object. With steps
        // = 2 it goes from index 0 to 1 to 2; the loop ends early once the object is already last.
        const int at = drawing_position(d, o);
        if (at < 0 || at + 1 >= vdomainGetObjectCount(d))
            break;
        _vdomainShuffleObjects(d, one, vdomainGetObjectAt(d, at + 1));
    }
    vdomainDestroyObjectSet(one);
}

// The first rectangle is copied, not united, so the {0, 0, 0, 0} the caller starts with never
// stretches the result towards the origin.
void unite_rect(vrect *into, bool *any, const vrect &r) {
    if (!*any)
        *into = r;
    else
        vrectUnion(into, &r, into);
    *any = true;
}

// Yields 0 without an algorithm, so callers that divide by it must test it first, as horizontal_of
// does.
double dots_down(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->DotsPerInchDown : 0;
}

bool page_constrained(const AnnotDataStruct *s) {
    return s->algorithm && s->algorithm->pagesize.PageConstraint != PageConstraint_None;
}

// The attributes a text and a vertical text share, and every line.
void copy_text_body(VectorObject *to, const VectorObject *from, int type) {
    v_set_font(to, type, from->text.font, from->text.font_style);
    to->text.clr[0] = from->text.clr[0];
    to->text.clr[1] = from->text.clr[1];
    to->text.clr[2] = from->text.clr[2];
    to->text.just = from->text.just;
    to->text.pen = from->text.pen;
    to->text.rotation = from->text.rotation;
    to->page_flag = from->page_flag;
    // Lines are appended in list order, so the target must start with no lines of its own.
    for (const TextLine *l = from->text.first_line; l; l = l->next)
        vs_string(to, type, l->text, 1);
}

// Builds a new vertical text and leaves the source untouched; the caller owns the result, and null
// means creation failed. The 1.0 passed at creation is only a starting size, which both branches
// below replace.
VectorObject *vertical_of(AnnotDataStruct *s, const VectorObject *o) {
    const int type = objset_coordinate_type(s);
    VectorObject *n = nullptr;
    if (vs_vtext(&n, type, o->x, o->y, 1.0) != 0 || !n)
        return nullptr;
    copy_text_body(n, o, type);
    if (page_constrained(s)) {
        annot_text_set_size(s, n, o->text.size);
    } else {
        // The text's height in window cells above the anchor, taken back to the object's form.
        double wx = 0, wy = 0, tx = 0, ty = 0;
        annot_point_convert(s, o->x, o->y, &wx, &wy, 0, o->page_flag);
        // At 96 dots per inch a 12 point text is 96 / 72 * 12 = 16 cells high. The point 16 cells
        // from the anchor is converted back, and its distance from o->y becomes the size in the
        // object's own units.
        annot_point_convert(s, wx, wy + dots_down(s) / 72 * o->text.size, &tx, &ty, 1,
                            o->page_flag);
        n->text.size = static_cast<float>(std::fabs(ty - o->y));
    }
    // Bounds depend on lines and size, so they are computed last.
    v_calc_vtext_bounds(n, type);
    return n;
}

// The reverse of vertical_of: a height in object units becomes a size in points. The caller owns
// the result here too.
VectorObject *horizontal_of(AnnotDataStruct *s, const VectorObject *o) {
    const int type = objset_coordinate_type(s);
    VectorObject *n = nullptr;
    if (vs_text(&n, type, o->x, o->y, 12.0) != 0 || !n)
        return nullptr;
    copy_text_body(n, o, type);
    // This default survives when the page is unconstrained and the dots per inch are not positive,
    // where no height could be turned into points.
    double points = 12.0;
    if (page_constrained(s)) {
        annot_text_get_size(s, const_cast<VectorObject *>(o), &points);
    } else {
        Dscoord top{o->x, o->y + o->text.size, 0};
        if (!o->page_flag) {
            const Dscoord anchor{o->x, o->y, 0};
            double cell = 0;
            v_vtext_height_rotated_cspace(s->dshdr, &anchor, &top, o->text.size, &cell);
        }
        double ax = 0, ay = 0, tx = 0, ty = 0;
        annot_point_convert(s, top.x, top.y, &tx, &ty, 0, o->page_flag);
        annot_point_convert(s, o->x, o->y, &ax, &ay, 0, o->page_flag);
        // Undoes the arithmetic of vertical_of: 16 cells at 96 dots per inch give 16 * 72 / 96 =
        // 12 points.
        if (dots_down(s) > 0)
            points = std::fabs(ty - ay) * 72 / dots_down(s);
    }
    n->text.size = static_cast<float>(points);
    v_set_rotated_bounds(n, s->dshdr);
    return n;
}

} // namespace

// Starts a new record, so the previous deletion can no longer be restored: its copies are freed
// here. The capacity is the number of selected items, so this must run while the objects to delete
// are still selected.
void annot_undo_begin(AnnotDataStruct *s) {
    if (!s)
        return;
    for (auto &entry : s->undo)
        vf_obj(entry.first);
    s->undo.clear();
    s->undo_capacity = undo_kept_for(s) ? selected_item_count(s) : 0;
    s->undo.reserve(static_cast<size_t>(s->undo_capacity));
}

// Stores a clone, so the caller remains free to destroy the original. It must be called while the
// object is still in the state's list, because the position is counted there.
void annot_undo_save(AnnotDataStruct *s, const VectorObject *object) {
    if (!s || !object || !undo_kept_for(s) || object->type < 0 || object->type > VOBJ_LAST_TYPE)
        return;
    VectorObject *copy = nullptr;
    if (vs_clone_obj(object, &copy, objset_coordinate_type(s), 1) != 0 || !copy)
        return;
    int position = 0;
    const VectorObject *o = s->first;
    for (; o && o != object; o = o->next)
        position++;
    // An object not found in the list is marked -1; annot_undo_restore skips such an entry and
    // annot_undo_clear frees it.
    if (!o)
        position = -1;
    // More saves than annot_undo_begin counted are allowed: with 3 items selected, the fourth save
    // raises the capacity to 13.
    if (static_cast<int>(s->undo.size()) >= s->undo_capacity) {
        s->undo_capacity += 10;
        s->undo.reserve(static_cast<size_t>(s->undo_capacity));
    }
    s->undo.emplace_back(copy, position);
    // Only the first entry turns an empty record into a usable one, so later saves need no refresh
    // of the palette.
    if (s->undo.size() == 1)
        refresh_undo_entry(s);
}

// Frees the copies still held. Entries that annot_undo_restore has handed to the list are null by
// then and are skipped, so the list's objects survive.
void annot_undo_clear(AnnotDataStruct *s) {
    // With nothing recorded and no capacity reserved, the palette entry is left as it is.
    if (!s || (s->undo.empty() && s->undo_capacity == 0))
        return;
    if (undo_kept_for(s)) {
        for (auto &entry : s->undo)
            if (entry.first)
                vf_obj(entry.first);
        s->undo.clear();
        s->undo.shrink_to_fit();
        s->undo_capacity = 0;
    }
    refresh_undo_entry(s);
}

int annot_undo_capacity(const AnnotDataStruct *s) {
    return s ? s->undo_capacity : 0;
}

// Puts the saved objects back into list and drawing order, selects them and empties the record, so
// a second call does nothing.
void annot_undo_restore(AnnotDataStruct *s) {
    if (!s || !undo_kept_for(s) || s->undo.empty() || !s->domain)
        return;
    vdomainObjectSet *restored = vdomainCreateObjectSet(s->domain);
    vrect area{0, 0, 0, 0};
    bool any = false;
    // The observer must not treat the bounds and selection changes made while items are rebuilt as
    // the user's.
    s->domain_change = 0;
    // Entries are undone last first, because each position was counted in the list as it stood at
    // that save. If A, B, C lost A at 0 and then B at 0, putting back B and then A gives A, B, C
    // again.
    for (auto entry = s->undo.rbegin(); entry != s->undo.rend(); ++entry) {
        VectorObject *object = entry->first;
        const int position = entry->second;
        if (!object || position < 0)
            continue;
        if (position == 0) {
            v_add_obj(s->first, nullptr, object, &s->last, &s->first);
        } else {
            VectorObject *nth = s->first;
            // Finds the object the restored one must follow: for position 2 the loop steps once,
            // to the second object, and the insertion goes right after it. If the list is now too
            // short, nth is null and the object goes to the end.
            for (int i = 1; nth && i < position; i++)
                nth = nth->next;
            if (nth)
                v_add_obj(nth->next, nth, object, &s->last, &s->first);
            else
                v_add_obj(nullptr, s->last, object, &s->last, &s->first);
        }
        // The list owns the object from here on; clearing the entry keeps annot_undo_clear from
        // freeing it.
        entry->first = nullptr;
        // Reset so that the test after the call sees only an item made by this call, not one left
        // from the previous pass.
        s->current_item = nullptr;
        if (annot_add_object_item(s, object, 1, 1) != 0 || !s->current_item)
            continue;
        vdomainObject *item = s->current_item;
        // The new item is moved to the same place in the drawing order as its object has in the
        // list, so overlapping objects cover each other as before.
        restack(s->domain, item, position);
        unite_rect(&area, &any, item->bounds);
        vdomainAddToObjectSet(restored, item);
    }
    // Switched back on before the selection changes below, so the observer can react to them and
    // draw the handles.
    s->domain_change = 1;
    if (any && s->view) {
        annot_grow_handles(&area);
        vdomainviewInvalRect(s->view, &area, 0);
    }
    // The old selection is dropped first, leaving only the restored items selected.
    if (s->selection) {
        if (vdomainObjectSet *old = vdomainGetObjectSet(s->domain, s->selection)) {
            _vdomainUnselectObjects(s->domain, s->selection, old);
            vdomainDestroyObjectSet(old);
        }
        _vdomainSelectObjects(s->domain, s->selection, restored);
    }
    vdomainDestroyObjectSet(restored);
    annot_undo_clear(s);
    s->modified = 1;
    notify_change(CHANGE_ANNOTATION, nullptr);
}

// Replaces a text by its vertical form or the reverse, and returns 0 on success. Each return of 1
// comes before the list or the canvas item is touched, so a refused call leaves the old object in
// place.
int annot_text_convert(AnnotDataStruct *s, vdomainObject *item, VectorObject *o, int to_vertical) {
    if (!s || !item || !o || !s->algorithm)
        return 1;
    if (o->type != (to_vertical ? VOBJ_TEXT : VOBJ_VTEXT))
        return 1;
    VectorObject *n = to_vertical ? vertical_of(s, o) : horizontal_of(s, o);
    if (!n)
        return 1;
    if (o->attrib)
        v_set_attrib(n, o->attrib, 0);
    auto *data = static_cast<AnnotItemData *>(item->data);
    // The item must still stand for this object; otherwise the new text has no owner and is freed
    // here.
    if (!data || data->object != o) {
        vf_obj(n);
        return 1;
    }
    data->object = n;
    // These pointers are moved to the new object before the old one is freed, as they would dangle
    // otherwise.
    if (s->current_object == o)
        s->current_object = n;
    if (s->last_object == o)
        s->last_object = n;
    // The neighbours are read before the old object is unlinked, since the new one goes between
    // them.
    VectorObject *prev = o->prev, *next = o->next;
    // An object alone in the list has no neighbours, so the head of the list is checked too.
    const bool listed = prev || next || s->first == o;
    if (listed) {
        vf_obj_from_list(o, &s->last, &s->first);
        v_add_obj(next, prev, n, &s->last, &s->first);
    } else {
        vf_obj(o);
    }
    const vrect old = item->bounds;
    vrect r = old;
    vexFrame([&] {
        vdrawGSave();
        vrect measured{0, 0, 0, 0};
        // The text is drawn to learn its extent; if nothing was drawn, the item keeps its old
        // rectangle.
        const int drawn = to_vertical ? annot_draw_vtext(s, n, &measured, 1)
                                      : annot_draw_text(s, n, &measured, 1);
        if (drawn)
            r = measured;
        vdrawGRestore();
    });
    s->domain_change = 0;
    vdomainSetObjectType(s->domain, item, n->type);
    annot_set_object_bounds(s, item, r);
    s->domain_change = 1;
    // Covers the old and the new extent, grown for the handles, so that remains of the old text
    // are repainted as well.
    vrect both = old;
    vrectUnion(&both, &r, &both);
    annot_grow_handles(&both);
    if (s->view)
        vdomainviewInvalRect(s->view, &both, 0);
    s->modified = 1;
    return 0;
}

// Turns a selected box or polygon of the current state into its map counterpart, and returns 0 on
// success. An object that is already a map type is refused with 1.
int annot_make_map_item(VectorObject *o) {
    AnnotDataStruct *s = annot_current();
    if (!s || s->kind != 0 || !o || !s->domain || !s->selection)
        return 1;
    if (o->type != VOBJ_BOX && o->type != VOBJ_POLYGON)
        return 1;
    vdomainObject *item = nullptr;
    if (vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection)) {
        for (vdomainObject *i : set->objects)
            if (auto *data = static_cast<AnnotItemData *>(i->data); data && data->object == o)
                item = i;
        vdomainDestroyObjectSet(set);
    }
    // Checked before the object is altered, so object and canvas item never disagree about the
    // type.
    if (!item)
        return 1;
    o->type = o->type == VOBJ_BOX ? VOBJ_MAP_BOX : VOBJ_MAP_POLYGON;
    o->poly.is_map = 1;
    map_item_set_fast_preview(o, 1);
    // The item's type must follow the object's, since the canvas code chooses its action by the
    // item's type.
    vdomainSetObjectType(s->domain, item, o->type);
    return 0;
}

// The kit call takes a set, so a set of one item is built and destroyed around it. Callers that do
// not want the observer to act set domain_change to 0 first, as annot_text_convert does.
void annot_set_object_bounds(AnnotDataStruct *s, vdomainObject *item, const vrect &bounds) {
    vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
    vdomainAddToObjectSet(one, item);
    _vdomainSetObjectBounds(s->domain, one, &bounds);
    vdomainDestroyObjectSet(one);
}

void annot_canvas_clear(vdialog *window, vdomainview *view) {
    if (!window || !current_device)
        return;
    // Stops at the first destination whose canvas lies in this window; if there is none, nothing
    // is invalidated.
    for (DestStruct *d = current_device->first_dest; d; d = d->next) {
        if (!d->canvas || d->canvas->window != window)
            continue;
        // The kit repaints what is invalidated: the whole canvas is erased and drawn again.
        const vrect all{0, 0, static_cast<short>(d->canvas->width),
                        static_cast<short>(d->canvas->height)};
        if (view)
            vdomainviewInvalRect(view, &all, 0);
        else if (d->canvas_item)
            vdialogItemInval(d->canvas_item);
        return;
    }
}
