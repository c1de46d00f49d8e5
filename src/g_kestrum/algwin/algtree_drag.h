#pragma once
// Moving layers and surfaces by dropping a tree row on another. GUI thread only.
#include "ksmguig/notices.h"
#include "rovuzu/rovuzu.h"

struct AlgTreeRow;
struct Stream;
struct Surface;

// Links a layer that belongs to no list into the target's list: after the target (above it in
// the tree) when `above`, else before it (below it in the tree).
void algtree_insert_layer(Surface *surface, Stream *layer, Stream *target, int above);
// Takes a layer out of its surface's list (its neighbours are joined).
void algtree_unlink_layer(Surface *surface, Stream *layer);
// Starts dragging the row under the last press (none while Shift or Ctrl is held); 1.
int algtree_button_drag(vlistview *view, vevent *event);
// What a dragged row shows under the pointer: its icon and its name, on a row of `width`.
vimage *algtree_drag_image(const AlgTreeRow *row, int width, int height);
// Drops a dragged row on a target row, in its upper half or not.
void algtree_drop_row(const AlgTreeRow *dragged, const AlgTreeRow *target, bool upper_half);
// How the drop asks its yes/no question (tests answer it themselves).
extern void (*algtree_ask)(vwindow *parent, const char *text, g_answer_func callback, void *data);
