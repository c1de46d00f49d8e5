// A handle drag on one object's corner: the object alone selected, resized from its rectangle
// onto the drag rectangle.
#include "annot_handles.h"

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
