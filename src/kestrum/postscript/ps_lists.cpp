// The growing lists of a psinfo record.

#include "ps_lists.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/vector/vector_object.h"

namespace kestrum::postscript {

// Manages the lists a psinfo record owns. A lookup that misses stores its own copy of the name, so
// asking twice gives false, then true, until free_includes empties the list. free_map_lists also
// releases the rules and objects that were collected.
bool include_already_sent(psinfo *ps, const char *name) {
    for (int i = 0; i < ps->include_count; ++i)
        if (KSS_strcasecmp(ps->includes[i], name) == 0)
            return true;
    ps->includes = static_cast<char **>(
        realloc_or_die(ps->includes, sizeof(char *) * static_cast<size_t>(ps->include_count + 1)));
    ps->includes[ps->include_count++] = strsave(name);
    return false;
}

void free_includes(psinfo *ps) {
    for (int i = 0; i < ps->include_count; ++i)
        safe_free(ps->includes[i]);
    safe_free(ps->includes);
    // A null pointer with a zero count lets the next lookup start a new list through realloc.
    ps->includes = nullptr;
    ps->include_count = 0;
}

void free_map_lists(psinfo *ps) {
    free_includes(ps);
    for (int i = 0; i < ps->deferred_count; ++i)
        vf_obj(ps->deferred_objects[i]);
    safe_free(ps->deferred_objects);
    safe_free(ps->deferred_kinds);
    safe_free(ps->deferred_boxes);
    ps->deferred_objects = nullptr;
    ps->deferred_kinds = nullptr;
    ps->deferred_boxes = nullptr;
    ps->deferred_count = 0;
    // One count covers both arrays, so each rule and its object are released together.
    for (int i = 0; i < ps->item_count; ++i) {
        ef_legendrule(ps->items[i]);
        vf_obj(ps->item_objects[i]);
    }
    safe_free(ps->items);
    safe_free(ps->item_objects);
    ps->items = nullptr;
    ps->item_objects = nullptr;
    ps->item_count = 0;
}

} // namespace kestrum::postscript
