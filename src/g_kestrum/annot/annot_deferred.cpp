// What the tool palette starts that the editor does not do yet (annot_deferred.h).
#include "annot_deferred.h"

#include "annot_entry.h"
#include "annot_items.h"
#include "annot_palette.h"
#include "notify.h"

#include "kestrum/vector/vector_object.h"

#include <algorithm>

void annot_undo_delete(AnnotDataStruct *s) {
    if (!s || s->undo.empty())
        return;
    auto undo = std::move(s->undo);
    s->undo.clear();
    // Lowest list positions first, so that each lands where it was.
    std::sort(undo.begin(), undo.end(),
              [](const auto &a, const auto &b) { return a.second < b.second; });
    for (auto &[object, position] : undo) {
        VectorObject *before = s->first;
        for (int i = 0; before && i < position; i++)
            before = before->next;
        VectorObject *prev = before ? before->prev : s->last;
        v_add_obj(before, prev, object, &s->last, &s->first);
        if (annot_add_object_item(s, object, 1, 1) != 0 || !s->current_item || !s->domain)
            continue;
        // The canvas item goes where the object stands in the list: after its predecessor's.
        vdomainObject *after = nullptr;
        for (int i = 0; prev && i < vdomainGetObjectCount(s->domain) && !after; i++) {
            vdomainObject *o = vdomainGetObjectAt(s->domain, i);
            if (auto *data = static_cast<AnnotItemData *>(o->data); data && data->object == prev)
                after = o;
        }
        vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
        vdomainAddToObjectSet(one, s->current_item);
        _vdomainShuffleObjects(s->domain, one, after);
        vdomainDestroyObjectSet(one);
    }
    s->modified = 1;
    annot_palette_update_undo(s);
    notify_change(CHANGE_ANNOTATION, nullptr);
}
