#pragma once
// Moving annotation objects with their canvas items, and their stacking order. GUI thread only.
#include "annot_state.h"

// The canvas item's drop: the stored objects follow their canvas objects moved by (dx, dy)
// (move_to 0) or to the position (dx, dy); 0 refuses the move.
int annot_canvas_drop(vdomainview *item, vdomainObjectSet *moved, short dx, short dy, int move_to);
// One vector object, or one coverage feature, translated as its canvas object moves; 1 done.
int annot_object_move(AnnotDataStruct *state, short dx, short dy, vdomainObject *item, int move_to,
                      VectorObject *object, int report);
int annot_coverage_object_move(AnnotDataStruct *state, short dx, short dy, vdomainObject *item,
                               int move_to, int report);
// Puts the selected objects in front of (above) or behind all others, on the canvas and in the
// state's object list.
void annot_selection_to_front(AnnotDataStruct *state);
void annot_selection_to_back(AnnotDataStruct *state);
