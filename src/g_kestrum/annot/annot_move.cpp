// Moving annotation objects with their canvas items, and their stacking order.
#include "annot_move.h"

#include "annot_entry.h"
#include "annot_handles.h"

#include "kestrum/vector/vector_object.h"

namespace {

void restack(AnnotDataStruct *s, bool front) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    annot_refresh_handles(s);
    // The domain's order runs back to front: the front is after its last unselected object.
    vdomainObject *after = nullptr;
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

} // namespace

void annot_selection_to_front(AnnotDataStruct *s) {
    restack(s, true);
}

void annot_selection_to_back(AnnotDataStruct *s) {
    restack(s, false);
}
