#pragma once
// Drawing of annotation objects, map-composition items and coverage features on the annotation
// canvas (or any target the kit draws into). GUI thread only.
#include "annot_state.h"

#include "kestrum/vector/vector_object.h"

// The per-object procedure of the canvas's domain view.
void annot_draw_object_proc(vdomainview *view, vdomainObject *object, const vrect *rect);
void annot_draw_vector_object(AnnotDataStruct *state, VectorObject *object, const vrect *rect,
                              int member);
void annot_draw_coverage_feature(AnnotDataStruct *state, vdomainObject *object);
void annot_draw_map_item(AnnotDataStruct *state, VectorObject *object);
// Every rendered map item of the state's window drawn into the window's picture, back to front:
// the picture is put up after them, so that it shows them over every tile, however late it came.
void annot_render_map_items(AnnotDataStruct *state);
void annot_draw_prepare(AnnotDataStruct *state, int unused);
void annot_draw_cross(const vrect *rect);
void annot_draw_cross_inset(const vrect *rect);
void annot_dash_on();
void annot_dash_off();
// The points are in the form of the line they end: page fractions when page_relative is set.
void annot_draw_arrowhead(AnnotDataStruct *state, const KSVDPoint *from, const KSVDPoint *to,
                          float size, int page_relative = 0);
// The pens and fill patterns of a state, from the program's resources "Pen Set" and "Pattern
// Set" (the patterns only when the pens loaded).
void annot_draw_tables_init(AnnotDataStruct *state);
// Each 0, or 136 after the warning when its resource is missing.
int annot_pen_set_load(AnnotDataStruct *state);
int annot_pattern_set_load(AnnotDataStruct *state);
// The number of fill patterns (fills above the last take the last).
inline constexpr int kAnnotPatternCount = 20;
// The map items switched to fast preview after their drawing failed.
bool annot_map_item_fast_preview(const VectorObject *object);
void annot_render_map_item_set_fast_preview(const VectorObject *object, bool on);
