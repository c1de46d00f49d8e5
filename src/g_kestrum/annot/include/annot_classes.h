#pragma once
// The annotation editor's kit classes and the display names of the vector object types.
#include "rovuzu/vclass.h"

// The names of the vector object types 0 to 11, as the editor's messages show them.
extern const char *const annot_object_type_names[12];

// The annotation canvas's domain class "vmdrawDomain": removing objects frees the item data
// record of each (a null one is skipped), then the kit removes them.
const vclass *annot_draw_domain_get_class();
