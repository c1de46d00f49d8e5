#pragma once
// What the main program needs of subsystems that come later (algorithm window, annotation,
// batch engine, geocoding and gridding, 3-D views), in their least form.

#include "batch.h"

// Annotation.
// 1 while the annotation palette is open.
int annot_is_open();
void annot_shutdown();
// Frees the annotation of every window (the program's end).
void annot_close_all();
void annot_classes_init();
// Annotation of a layer from a palette position (-1, -1: none), asking for the layer when `ask`.
void annot_open_for_layer(int x, int y, int ask);

// The notice of a menu entry whose subsystem is not built.
void not_yet_implemented();

// Annotation: the palette shows the pointer mode.
void annot_palette_select_tool(int mode);

// Annotation: copies of the objects selected in a window's annotation, oldest first (null for
// none; a coverage's arc comes as an open line through its vertices), valid until the next call;
// annot_select_line makes a line of the window's annotation its only selected object.
struct VectorObject;
const VectorObject *annot_selected_objects(struct DestStruct *dest);
void annot_select_line(struct DestStruct *dest, double x1, double y1, double x2, double y2);
// Adds a named polygon (at least three points, in the window's coordinates) in the colour to
// the window's selection; with fewer points the selection is emptied.
void annot_select_polygon(struct DestStruct *dest, const char *name, const int colour[3], int n,
                          const double *xy);
