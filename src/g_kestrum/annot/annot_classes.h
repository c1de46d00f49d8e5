#pragma once
// The annotation editor's kit classes and the display names of the vector object types.

// The names of the vector object types 0 to 11, as the editor's messages show them.
extern const char *const annot_object_type_names[12];
