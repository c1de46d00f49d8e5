#pragma once
// What the toolkit's files share, without Qt.
#include "rovuzu/vclass.h"

#include <string>

namespace rovuzu {
// A toolkit class with the given parent (or none) and kind, registered under its name.
vclass *builtin_class(const char *name, const vclass *super, vobjectKind kind);
// Constructs the record of a kind (no class set, no INIT).
vobject *construct_kind(vobjectKind kind);
// Base methods of vobject itself.
void object_destroy(vobject *obj);
void object_copy(vobject *src, vobject *dst);
void object_load(vobject *obj, vresource *templ);
void object_store(vobject *obj, vresource *templ);
// Drops the posted client events whose client data is the object (it is being destroyed).
void drop_events_for(const void *obj);
} // namespace rovuzu
