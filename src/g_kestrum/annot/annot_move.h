#pragma once
// Moving annotation objects with their canvas items, and their stacking order. GUI thread only.
#include "annot_state.h"

// Puts the selected objects in front of (above) or behind all others, on the canvas and in the
// state's object list.
void annot_selection_to_front(AnnotDataStruct *state);
void annot_selection_to_back(AnnotDataStruct *state);
