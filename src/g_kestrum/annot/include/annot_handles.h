#pragma once
// The handles that mark the selected annotation objects: a two-dimensional search tree of
// handle positions on the canvas, drawn as 8 x 8 squares in complement over the picture.
// GUI thread only.
#include "annot_state.h"

#include <vector>

// Handle kinds.
enum : int {
    ANNOT_HANDLE_BOX_CORNER = 17,
    ANNOT_HANDLE_BOX_TOP = 18,
    ANNOT_HANDLE_BOX_BOTTOM = 19,
    ANNOT_HANDLE_BOX_RIGHT = 20,
    ANNOT_HANDLE_BOX_LEFT = 21,
    ANNOT_HANDLE_BOX_CENTRE = 22,
    ANNOT_HANDLE_VERTEX = 23,
    ANNOT_HANDLE_OBJECT_CORNER = 25,
};

struct CornerHandleData {
    int16_t anchor_x, anchor_y, corner_x, corner_y;
    vdomainObject *object; // null for the selection box
};
struct VertexHandleData {
    vdomainObject *object;
    int16_t index;
};

struct SelectionHandle {
    SelectionHandle *left = nullptr;  // smaller coordinates
    SelectionHandle *right = nullptr; // equal or greater
    int16_t x = 0, y = 0;             // centre, canvas pixels from the left and bottom
    int16_t selected = 0;             // picked: drawn hollow
    uint16_t kind = 0;
    int16_t drawn = 0;
    void *data = nullptr; // owned: CornerHandleData, VertexHandleData or null
};

// Inserts a handle (its data passes to it) and draws it.
void annot_handle_add(AnnotDataStruct *state, double x, double y, int kind, void *data);
// 1 when a handle already stands for a new one of this kind at (x, y) (and draws it).
int annot_handle_find_near(AnnotDataStruct *state, int x, int y, int kind);
// The handles whose centres lie in the rectangle (of a kind, or -1 for any): operation 1 draws
// them, 2 erases them, 0 only counts; toggle flips their picked flag. The count of matches.
int annot_handles_search(AnnotDataStruct *state, const vrect *rect, int operation, int kind,
                         int toggle);
// The pointer pick: 1 when a handle lies within 5 pixels of (x, y).
int annot_handle_hit(AnnotDataStruct *state, int x, int y, int toggle, int keep);
void annot_handles_unselect(AnnotDataStruct *state);
int annot_handles_erase_in_rect(AnnotDataStruct *state, const vrect *rect);
int annot_handles_draw_in_rect(AnnotDataStruct *state, const vrect *rect);
// The picked handles (vertex handles first, highest index first, unless the tool class is 2
// or 6).
std::vector<SelectionHandle *> annot_handles_selected(AnnotDataStruct *state);
// Every handle of the tree (without its root), in tree order.
std::vector<SelectionHandle *> annot_handles_all(AnnotDataStruct *state);
// Takes every handle down (erased from the canvas and forgotten).
void annot_refresh_handles(AnnotDataStruct *state);
// Forgets every handle without drawing (the canvas is about to be repainted).
void annot_drop_handles(AnnotDataStruct *state);
// With flag 1 the handles of one object, with 0 as annot_refresh_handles (not in tool class 2).
void annot_object_handles_draw(AnnotDataStruct *state, vdomainObject *object, int flag);
// The nine handles of the selection box around the rectangle (null: takes all down).
void annot_selection_box_handles(AnnotDataStruct *state, const vrect *rect);
// Takes the handles down, then marks each selected object and the box around the selection.
void annot_selection_marks_refresh(AnnotDataStruct *state);

// The handle drag's rubber band for the handle at the pointer (feedback kinds as the canvas
// item's), and the release that applies it.
int annot_handle_drag_feedback(vdomainview *item, AnnotDataStruct *state, int kind, vpoint press,
                               vpoint now);
void annot_handle_drag_release(AnnotDataStruct *state, vpoint at);
// The drag rectangle for a handle of a kind at the pointer: the reference rectangle, the
// handle's square centre, the press and the pointer (canvas pixels); the aspect lock as set.
vrect annot_handle_drag_rect(int kind, const vrect &reference, const CornerHandleData &data,
                             vpoint handle, vpoint press, vpoint now, bool lock, double ratio);
