#pragma once
// The object extents dialog ("Map Composition Extents"): where the selection of the current
// annotation lies (reference point and corners, in dataset coordinates or page millimetres or
// inches), how many objects it holds, and a single object's type, point count, length and area;
// typed coordinates move or scale the selection, the page toggle makes it page-relative. One
// dialog for the program. GUI thread only.
#include "annot_state.h"

#include <string>

// What the dialog shows and measures against (one record for the program).
struct ExtentDialogState {
    vdialog *dialog = nullptr;
    int extent_active = 0;
    int page_units_mm = 1;
    int extent_page_relative = 0;
    double page_matrix[6] = {1, 0, 0, 1, 0, 0};
    double page_matrix_inverse[6] = {1, 0, 0, 1, 0, 0};
    double last_reference[2] = {0, 0};
    double last_top_left[2] = {0, 0};
    double last_bottom_right[2] = {0, 0};
};
ExtentDialogState &annot_extent_state();

// The extents dialog for the window's annotation.
void annot_extent_dialog_open(DestStruct *window);
void annot_extent_dialog_close();
void annot_extent_units_update();
void annot_extent_dialog_fill();
void annot_extent_page_matrix_update();
void annot_extent_fields_enable(int flag);
void annot_extent_readouts_clear();
void annot_extent_readouts_justify();
// Applies the typed fields: position 1 moves the selection to the reference point, 0 moves and
// scales it onto the corners.
void annot_extent_apply(int position);
void annot_extent_page_toggle_apply();

// A length or area as the read-outs write it (digits by the value's size).
std::string annot_extent_measure_text(double value);
// The eight read-outs of a length in metres and an area in square metres, in the order miles,
// feet, kilometres, metres, hectares, acres, square kilometres, square metres.
void annot_extent_measures(double length, double area, std::string out[8]);
