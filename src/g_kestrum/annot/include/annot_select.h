#pragma once
// The program's reach into the annotation of a window: the annotation classes' start-up, and the
// objects the traverse and scattergram code select or read.
struct DestStruct;
struct VectorObject;

void annot_classes_init();
// Copies of the objects selected in a window's annotation, oldest first (null for none; a
// coverage's arc comes as an open line through its vertices), valid until the next call;
// annot_select_line makes a line of the window's annotation its only selected object.
const VectorObject *annot_selected_objects(DestStruct *dest);
void annot_select_line(DestStruct *dest, double x1, double y1, double x2, double y2);
// Adds a named polygon (at least three points, in the window's coordinates) in the colour to
// the window's selection; with fewer points the selection is emptied.
void annot_select_polygon(DestStruct *dest, const char *name, const int colour[3], int n,
                          const double *xy);
