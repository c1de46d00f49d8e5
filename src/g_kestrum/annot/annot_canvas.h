#pragma once
// The annotation canvas: the class of an annotated window's canvas item, and the operations on
// the selected objects of its domain. GUI thread only.
#include "annot_state.h"

// The class "AnnotCanvasItem", spawned from the image canvas on the first call.
const vclass *annot_canvas_get_class();
// Makes the window's canvas item an annotation canvas for the state, or a plain image canvas
// again.
void annot_canvas_bind(AnnotDataStruct *state);
void annot_canvas_unbind(AnnotDataStruct *state);

int annot_canvas_command(vdialogItem *item, int command, vdict *context);
void annot_canvas_draw_background(vdialogItem *item);
void annot_canvas_draw_selection(vdialogItem *item, const vrect *rects, int count,
                                 const vrect *enclosing);
void annot_canvas_draw_drag_box(vdialogItem *item, const vrect *rect);
void annot_delete_selected(AnnotDataStruct *state);
void annot_invalidate_object(AnnotDataStruct *state, vdomainObject *object);
void annot_update_selection_bounds(AnnotDataStruct *state);
void annot_show_selection_rect(AnnotDataStruct *state, const vrect *rect, int ignored);
// Reports what the canvas paints: "repaint" (a part of the picture, y downward from the top),
// "link" (the rectangle sent to the read/write link), "overlay" (the control-point overlay),
// "area" (an area update that reached the kit) and "marquee" (the selection band drawn). Null stops
// the reports.
void annot_canvas_set_paint_observer(void (*observer)(const char *what, const vrect *rect));
// Takes objects below the placeholder kinds.
vbool annot_object_filter(vdomainObject *object, void *arg);
