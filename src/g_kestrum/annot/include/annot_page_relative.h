#pragma once
// Turning annotation objects between map coordinates and page fractions. GUI thread only.
#include "annot_state.h"

// Converts every point, the position and the bounds of the object (a group's, symbol's or
// icon's members too; a vertical text's size changes meaning with its form) to page fractions
// (value 1) or to map coordinates (value 0), stores the value and recomputes the bounds. 1 on
// success or when the object already has the value; 0 for a null object or a failed conversion
// (the object is then left as it was).
int annot_object_set_page_relative(AnnotDataStruct *state, VectorObject *object, int value);
