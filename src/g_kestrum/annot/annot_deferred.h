#pragma once
// What the tool palette starts beside its dialogs: loading and saving through the choosers and
// the line editing commands.
#include "annot_extent_dialog.h"
#include "annot_line_dialog.h"
#include "annot_point_dialog.h"
#include "annot_state.h"

void annot_load_chooser(AnnotDataStruct *state);
// 0 without state, else 1.
int annot_file_save(AnnotDataStruct *state);
void annot_save_chooser(AnnotDataStruct *state);
void annot_merge_polylines(AnnotDataStruct *state);
void annot_split_polyline(AnnotDataStruct *state);
void annot_remove_points(AnnotDataStruct *state);
// The first selected poly line (with polygons 1 also polygon or map polygon; in a coverage the
// first arc): 1 with the item, else 0; the count is that of the selected items.
int annot_find_selected_polyline(AnnotDataStruct *state, int polygons, vdomainObject **item,
                                 int *count);
// 1 while the annotation file loader runs.
int annot_load_busy();
