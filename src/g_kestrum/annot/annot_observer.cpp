// The observer of an annotation state's canvas domain (annot_observer.h).
#include "annot_observer.h"
#include "annot_map_item.h"

#include "annot_deferred.h"
#include "annot_entry.h"
#include "annot_handles.h"
#include "annot_pointer.h"
#include "annot_text_dialog.h"
#include "notify.h"

#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Reacts to changes in a state's canvas domain and to presses and double clicks on its items,
// keeping handles, style fields and selection rectangle in line with the selection. The kit calls
// one method of a class spawned on first use, which sends additions and removals to the default
// observer and selection and move changes to the functions below. Those find their state through
// the domain's data and do nothing while domain_change is 0, so code that alters the domain itself
// clears that flag around its calls. The selection rectangle stored at one change serves as the
// old area to repaint at the next move.
vclass *observer_class = nullptr;

// Needs the domain's data to be the annotation state; a null domain or unset data gives null,
// which callers must test.
AnnotDataStruct *state_of(const vdomain *d) {
    return d ? static_cast<AnnotDataStruct *>(vdomainGetData(d)) : nullptr;
}

// The editor's own changes of the selection, which the observer leaves alone.
void unselect_quietly(AnnotDataStruct *s, vdomainObjectSet *set) {
    s->domain_change = 0;
    _vdomainUnselectObjects(s->domain, s->selection, set);
    // The flag ends at 1 whatever it was before, so a caller that needs it to stay 0 must clear it
    // again afterwards.
    s->domain_change = 1;
}

// The kit's default observer for a change.
void pass_on(vobject *o, vdomain *d, const vdomainObjectSet *set, int change) {
    // Looks up the method of the parent class, so the observer class must exist already; without a
    // parent method the change is dropped.
    if (auto base = vclassSuper<vdomainObserverMethod>(observer_class, vdomainObserverCHANGED))
        base(o, d, set, change);
}

// Additions and removals are passed on before the state is looked up, so they reach the kit even
// for a domain without one. Selection and move changes are handled here and not passed on, and
// other kinds are ignored.
void changed(vobject *o, vdomain *d, const vdomainObjectSet *set, int change) {
    if (change == vdomainCHANGE_ADDED) {
        annot_observer_add(o, d, set);
        return;
    }
    if (change == vdomainCHANGE_REMOVED) {
        annot_observer_remove(o, d, set);
        return;
    }
    AnnotDataStruct *s = state_of(d);
    if (!s || !set)
        return;
    if (change == vdomainCHANGE_SELECTION || change == vdomainCHANGE_UNSELECTED)
        annot_observer_select(s, set, change == vdomainCHANGE_SELECTION ? 1 : 0);
    else if (change == vdomainCHANGE_MOVED || change == vdomainCHANGE_BOUNDS)
        annot_observer_move(s, set);
}

// Makes the state's style fields those of the object. Only fields the type has are written: an
// oval leaves arrowheads and curve as they were, and a point changes just the colour and the page
// flag.
void copy_style(AnnotDataStruct *s, const VectorObject *o) {
    s->page_relative = o->page_flag;
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_BOX:
    case VOBJ_POLYGON:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        for (int i = 0; i < 3; i++)
            s->style_colour[i] = o->poly.clr[i];
        s->line_width = o->poly.width;
        s->arrowheads = o->poly.line_tag;
        s->line_style = o->poly.pen;
        s->fill_style = o->poly.fill;
        s->curve = o->poly.curved;
        break;
    case VOBJ_OVAL:
        for (int i = 0; i < 3; i++)
            s->style_colour[i] = o->oval.clr[i];
        s->line_width = o->oval.width;
        s->line_style = o->oval.pen;
        s->fill_style = o->oval.fill;
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        for (int i = 0; i < 3; i++)
            s->style_colour[i] = o->text.clr[i];
        s->text_size = o->text.size;
        s->text_rotation = o->text.rotation;
        // The state owns its font name, so the old one is freed and a copy taken; the object may
        // then be freed or change its font.
        free(s->font_name);
        s->font_name = o->text.font ? strdup(o->text.font) : nullptr;
        break;
    case VOBJ_POINT:
        for (int i = 0; i < 3; i++)
            s->style_colour[i] = o->point.clr[i];
        break;
    default:
        break;
    }
}

void announce() {
    notify_change(CHANGE_ANNOTATION, nullptr);
}

} // namespace

// Spawns the class once and returns the same one afterwards, so all observers share it.
const vclass *annot_observer_get_class() {
    if (!observer_class) {
        observer_class = vclassSpawn(vdomainObserverGetDefaultClass());
        vclassSet(observer_class, vdomainObserverCHANGED, &changed);
    }
    return observer_class;
}

void annot_observer_add(vobject *o, vdomain *d, const vdomainObjectSet *set) {
    pass_on(o, d, set, vdomainCHANGE_ADDED);
}

void annot_observer_remove(vobject *o, vdomain *d, const vdomainObjectSet *set) {
    pass_on(o, d, set, vdomainCHANGE_REMOVED);
}

// Does nothing when an observer is already in place, so repeated calls do not install a second
// one.
void annot_observer_attach(AnnotDataStruct *s) {
    if (!s || !s->domain || s->observer)
        return;
    s->observer = vobjectCreate(annot_observer_get_class());
    vdomainInstallObserver(s->domain, s->observer);
}

void annot_observer_detach(AnnotDataStruct *s) {
    if (!s || !s->observer)
        return;
    if (s->domain)
        vdomainRemoveObserver(s->domain, s->observer);
    // Cleared so that annot_observer_attach can install a new observer later.
    s->observer = nullptr;
}

// Returns 1 when the whole set is acceptable and 0 when an item lacks its data or object or the
// page flags are mixed. Each object overwrites the style of the one before, so the last in the set
// decides the style, current_object and current_item.
int annot_selection_take_style(AnnotDataStruct *s, const vdomainObjectSet *set) {
    const VectorObject *earlier = nullptr;
    for (vdomainObject *o : set->objects) {
        auto *data = static_cast<AnnotItemData *>(o->data);
        if (!data)
            return 0;
        // Items of a type above 11 have no style read from them; they only become the current
        // item.
        if (o->type <= 11) {
            if (!data->object)
                return 0;
            // Comparing with the previous object is enough, since those before it already agreed.
            // With page flags 0, 0, 1 the third object triggers the warning.
            if (earlier && earlier->page_flag != data->object->page_flag) {
                g_pop_warning(nullptr, "%s",
                              "Can't combine page relative and non page relative objects in a "
                              "selection. The last object has not been selected.");
                return 0;
            }
            copy_style(s, data->object);
            earlier = data->object;
            s->current_object = data->object;
        }
        s->current_item = o;
    }
    return 1;
}

// Draws the handles of each item; the box around the whole selection is drawn separately by
// annot_selection_box_handles.
void annot_objects_handles_draw(AnnotDataStruct *s, const vdomainObjectSet *set) {
    for (vdomainObject *o : set->objects)
        annot_object_handles_draw(s, o, 1);
}

// Runs after the domain has changed, so the selection read below already includes or lacks the
// changed items. A change made with domain_change at 0, or to a selection the view is not showing,
// is ignored.
void annot_observer_select(AnnotDataStruct *s, const vdomainObjectSet *changed_set, int selected) {
    if (!s || !changed_set || !s->domain || !s->view || s->domain_change == 0 ||
        vdomainviewGetSelection(s->view) != s->selection)
        return;
    vdomainObjectSet *all = vdomainGetObjectSet(s->domain, s->selection);
    if (!selected) {
        // The old handles are refreshed first, then the handles and the box are drawn anew for
        // what is still selected.
        annot_refresh_handles(s);
        if (all && !changed_set->objects.empty()) {
            annot_objects_handles_draw(s, all);
            vrect box{0, 0, 0, 0};
            annot_selection_rect(s->domain, &box, all);
            annot_selection_box_handles(s, &box);
        }
        if (all)
            vdomainDestroyObjectSet(all);
        announce();
        return;
    }
    if (!all)
        return;
    if (!annot_selection_take_style(s, all)) {
        // Only the items of this change are taken back; those selected earlier stay. The
        // unselecting is quiet, so it does not lead back into this function.
        vdomainObjectSet again{s->domain, changed_set->objects};
        unselect_quietly(s, &again);
        vdomainDestroyObjectSet(all);
        announce();
        return;
    }
    // True when this change brought in the entire selection. Adding 1 item to 2 selected ones
    // compares 1 with 3, so the selection was extended and the drag rectangle must grow to the new
    // box.
    const bool whole = changed_set->objects.size() == all->objects.size();
    vrect box{0, 0, 0, 0};
    annot_selection_rect(s->domain, &box, all);
    if (!whole) {
        if (s->tool_class == 2)
            annot_refresh_handles(s);
        s->drag_start_rect = box;
    }
    s->selection_rect = box;
    annot_objects_handles_draw(s, all);
    annot_selection_box_handles(s, &box);
    vdomainDestroyObjectSet(all);
    announce();
}

// Repaints the old and new places of moved items and records the new rectangle for the next move.
void annot_observer_move(AnnotDataStruct *s, const vdomainObjectSet *moved) {
    annot_drop_handles(s);
    if (!s || !moved || s->domain_change == 0)
        return;
    // A single item of a type above 16 in the set ends the handling, and the state is not marked
    // as modified.
    for (vdomainObject *o : moved->objects)
        if (o->type > 16)
            return;
    if (!s->pending_handle_redraw) {
        vrect old = s->selection_rect, now{0, 0, 0, 0};
        annot_selection_rect(s->domain, &now, moved);
        // Kept before growing: the stored rectangles must exclude the handle margin, or it would
        // be added again at each move.
        const vrect bounds = now;
        annot_grow_handles(&old);
        annot_grow_handles(&now);
        vrect common;
        // Overlapping areas are posted as one rectangle. Separate ones are posted singly, so a
        // long move does not repaint everything between the two places.
        if (vrectIntersect(&old, &now, &common)) {
            vrect both;
            vrectUnion(&old, &now, &both);
            annot_post_redraw_rect(s, &both);
        } else {
            annot_post_redraw_rect(s, &old);
            annot_post_redraw_rect(s, &now);
        }
        s->selection_rect = bounds;
        s->drag_start_rect = bounds;
        annot_refresh_handles(s);
        annot_post_selection_update(s);
    }
    // Done even while a handle redraw is pending, as the items have moved in either case.
    annot_update_scroll_extent(s);
    s->modified = 1;
}

// Adjusts the selection on a press but only ever removes items from it; an unselected item under
// the pointer is not added here.
void annot_selection_press(AnnotDataStruct *s, const vevent *e) {
    const bool extend = (e->modifiers & 0x4) != 0;
    s->handle_hit = 0;
    vdomainObjectSet *hit = vdomainGetObjectsAtPoint(s->domain, e->x, e->y);
    vdomainObject *under = nullptr;
    if (hit)
        for (vdomainObject *o : hit->objects)
            if (o->type < ANNOT_ITEM_PLACEHOLDER_FIRST) {
                under = o;
                break;
            }
    if (hit)
        vdomainDestroyObjectSet(hit);
    if (!under) {
        if (extend)
            annot_set_pointer_behaviour(s, 0);
        return;
    }
    // Read before anything is unselected, because the answer decides below whether the marks need
    // a refresh.
    const bool selected = vdomainIsSelected(s->domain, s->selection, under);
    if (extend) {
        if (selected) {
            // A local set holds the single item, so there is nothing to destroy afterwards.
            vdomainObjectSet one{s->domain, {under}};
            s->domain_change = 0;
            _vdomainUnselectObjects(s->domain, s->selection, &one);
            s->domain_change = 1;
            annot_selection_marks_refresh(s);
        }
        return;
    }
    if (s->tool_class != 1)
        return;
    vdomainObjectSet *all = vdomainGetObjectSet(s->domain, s->selection);
    if (!all)
        return;
    // Collects all selected items except the pressed one. With A, B, C selected, a press on B
    // drops A and C, while a press on an unselected D drops all three.
    vdomainObjectSet others{s->domain, {}};
    for (vdomainObject *o : all->objects)
        if (o != under)
            others.objects.push_back(o);
    vdomainDestroyObjectSet(all);
    if (!others.objects.empty()) {
        unselect_quietly(s, &others);
        // Only when the pressed item was selected does something remain whose marks must be drawn
        // again.
        if (selected)
            annot_selection_marks_refresh(s);
    }
}

// Opens the dialog that suits the double-clicked item, for tool classes 1, 2 and 6 only.
void annot_selection_double_click(AnnotDataStruct *s, const CanvasPointerEvent *e) {
    if (!s || !s->domain || (s->tool_class != 1 && s->tool_class != 2 && s->tool_class != 6))
        return;
    vdomainObjectSet *all = vdomainGetObjectSet(s->domain, s->selection);
    if (!all)
        return;
    vdomainObject *taken = nullptr;
    // With a single item selected, the click position does not matter: the current item is taken.
    if (all->objects.size() == 1) {
        taken = s->current_item;
    } else {
        double x = 0, y = 0;
        // The event carries world coordinates while the kit looks up items by canvas cell, so the
        // point is converted and rounded to the nearest cell, 10.6 becoming 11.
        annot_point_convert(s, e->world.x, e->world.y, &x, &y, 0, 0);
        if (vdomainObjectSet *at =
                vdomainGetObjectsAtPoint(s->domain, static_cast<short>(std::lround(x)),
                                         static_cast<short>(std::lround(y)))) {
            // Among overlapping items the first selected one wins; if none is selected there,
            // nothing opens.
            for (vdomainObject *o : at->objects)
                if (vdomainIsSelected(s->domain, s->selection, o)) {
                    taken = o;
                    break;
                }
            vdomainDestroyObjectSet(at);
        }
    }
    vdomainDestroyObjectSet(all);
    auto *data = taken ? static_cast<AnnotItemData *>(taken->data) : nullptr;
    // Items of a type above 11 have no dialog here.
    if (!data || taken->type > 11)
        return;
    VectorObject *o = data->object;
    switch (taken->type) {
    case VOBJ_POLY:
    case VOBJ_BOX:
    case VOBJ_OVAL:
    case VOBJ_POLYGON:
        annot_line_dialog_show(s, o, -1);
        annot_status("Line Selected");
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        annot_text_dialog_update(s, o);
        annot_status("Text Selected");
        break;
    case VOBJ_POINT:
        annot_point_dialog_show(s, o, -1);
        annot_status("Point Selected");
        break;
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        show_map_comp_dialogs(o);
        annot_status("Map Object Selected");
        break;
    // The remaining types up to 11 get a status message and no dialog.
    default:
        annot_status("Symbol Selected");
        break;
    }
}
