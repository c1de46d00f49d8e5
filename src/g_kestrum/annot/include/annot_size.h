#pragma once
// The transforms between window cells, map coordinates and the page of an annotated window, the
// rebuild of its canvas objects, the resize of selected objects after a handle drag, and the
// selection kept across a rebuild. GUI thread only.
#include "rovuzu/rovuzu.h"

struct AnnotDataStruct;
struct DestStruct;
struct VectorObject;

// The domain bounds, the view origin, the dots per point and the four matrices of the state's
// window (window cells to map and back, page fractions to map and back). A coordinate type other
// than RAW, EN or LL gives "Algorithm has no coordinate information" and keeps the matrices.
void annot_size_setup_matrices(AnnotDataStruct *state);
// The set-up again when the algorithm's corners, its page extents or the canvas size changed
// since the last one (the point conversions call it before they read the matrices).
void annot_size_follow_matrices(AnnotDataStruct *state);
// 1 when the algorithm's corners, its page extents or the canvas size changed since the canvas
// objects were last laid out (the last set-up).
int annot_size_view_changed(const AnnotDataStruct *state);
// Re-targets the editor to the window and makes every canvas object again; 0 without a current
// window, else 1.
int annot_size_rebuild(DestStruct *window);
// Makes the object the only selected one and resizes it from its own rectangle onto the drag
// rectangle.
void annot_size_object(vdomainObject *object, AnnotDataStruct *state);
// Takes the selected objects (or coverage features) from the old resize rectangle onto the new
// one, then marks the editor as sized.
void annot_size_apply(AnnotDataStruct *state);
// Mode 1 remembers the selection, 2 selects the remembered objects again, any other forgets.
void annot_selection_keep(AnnotDataStruct *state, int mode);
// 1 when the object (or the coverage feature, of a canvas type 12 to 16) was remembered.
int annot_selection_was_selected(const AnnotDataStruct *state, const VectorObject *object);
int annot_selection_was_selected_feature(const AnnotDataStruct *state, const void *feature,
                                         int type);
