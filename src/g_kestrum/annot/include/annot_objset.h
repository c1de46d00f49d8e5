#pragma once
// Services over the annotation editor's object list and its canvas objects: the record behind
// "Undo Last Delete", switching a text between its horizontal and vertical kinds, promoting a
// box or polygon to a map-composition item and erasing a canvas before it is rebuilt. GUI thread
// only.
#include "annot_state.h"

struct VectorObject;
struct vdialog;
struct vdomainview;
struct vdomainObject;
struct vrect;

// Empties the undo record; for vector files and regions it is sized for the selected objects.
void annot_undo_begin(AnnotDataStruct *state);
// Keeps a copy of an object about to be deleted with its place in the object list (-1 when it
// is not in the list); vector files and regions only, object types 0 to 11.
void annot_undo_save(AnnotDataStruct *state, const VectorObject *object);
// Frees the copies; the record is then empty.
void annot_undo_clear(AnnotDataStruct *state);
// Puts the kept objects back at their places in the list and the drawing order, selected.
void annot_undo_restore(AnnotDataStruct *state);
// The capacity of the undo record (entries it holds without growing).
int annot_undo_capacity(const AnnotDataStruct *state);

// Replaces a text (to_vertical 1) by a vertical text of the same height, or a vertical text
// (to_vertical 0) by a text of the same point size; 0 when replaced, 1 when refused.
int annot_text_convert(AnnotDataStruct *state, vdomainObject *item, VectorObject *object,
                       int to_vertical);
// In a vector-file editor, turns a selected box into a map box and a selected polygon into a map
// polygon; 0 when it was turned, 1 otherwise.
int annot_make_map_item(VectorObject *object);
// Moves one canvas object to `bounds` in the state's domain.
void annot_set_object_bounds(AnnotDataStruct *state, vdomainObject *item, const vrect &bounds);
// Erases the canvas of the image window whose canvas dialog is `window`.
void annot_canvas_clear(vdialog *window, vdomainview *view);
