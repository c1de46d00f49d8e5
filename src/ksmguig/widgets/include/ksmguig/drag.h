#pragma once
// Items the user drags out of a dialog and drops on another window: "g_dragi", a box that drags
// itself (its item data is the text a drag carries), and "g_dragp", a palette that drags the
// entry under the pointer (its name, the entry's tag). The owner decides through three callbacks
// what image follows the pointer, whether a window takes the drop and what the drop does.
// A press followed by a move of more than 4 pixels starts a drag. GUI thread only.
//
// Positions (x, y) handed to the callbacks are in the target window's y-up coordinates.
#include "rovuzu/rovuzu.h"

using g_drag_ok_to_drop_proc = int (*)(vdialogItem *item, vwindow *target, int x, int y);
using g_drag_get_image_proc = vimage *(*)(vdialogItem *item, const char *name);
using g_drag_drop_notify_proc = void (*)(vdialogItem *item, const char *name, vwindow *target,
                                         int x, int y);

// The classes, created on the first call (call before loading a dialog that names them).
const vclass *g_dragiGetDefaultClass();
const vclass *g_dragpGetDefaultClass();

// The callbacks of a g_dragi item and of a g_dragp palette. The image the get-image function
// returns stays the caller's.
void g_dragi_set_ok_to_drop_proc(vdialogItem *item, g_drag_ok_to_drop_proc proc);
void g_dragi_set_get_image_proc(vdialogItem *item, g_drag_get_image_proc proc);
void g_dragi_set_drop_notify_proc(vdialogItem *item, g_drag_drop_notify_proc proc);
void g_dragp_set_ok_to_drop_proc(vpalette *palette, g_drag_ok_to_drop_proc proc);
void g_dragp_set_get_image_proc(vpalette *palette, g_drag_get_image_proc proc);
void g_dragp_set_drop_notify_proc(vpalette *palette, g_drag_drop_notify_proc proc);

// The cell-background drawing of g_dragp: a cell after the last entry is filled with the
// palette's background colour. Called while the palette draws; returns 1.
int draw_cell_background(vpalette *palette, int row, int column, int state, const vrect *cell);

// The palette entry at a point of the palette's container (the palette's rectangle, both ends
// included), or null; with its row and column (0 and 0 when there is none).
vdialogItem *g_xy_to_palette_item(vpalette *palette, int x, int y);
vdialogItem *g_xy_to_palette_row_col(vpalette *palette, int x, int y, int *row, int *column);
