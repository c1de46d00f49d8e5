// The annotation editor's kit classes and the display names of the vector object types.
#include "annot_classes.h"

const char *const annot_object_type_names[12] = {
    "polyline", "rectangle", "oval",  "text",          "polygon",       "group",
    "symbol",   "icon",      "point", "variable text", "map rectangle", "map polygon"};
