#pragma once
// The layer chooser of annotation ("annot_open_dialog"). GUI thread only.
#include "annot_state.h"

// One row: the layer's number (its place among every layer, surfaces and layers from the last),
// its kind text and its file text, each owned.
struct AnnotLayerRow {
    char *number;
    char *kind;
    char *file;
};

// The rows of the algorithm's editable annotation layers, ended by a null entry; null when none
// is listed. Listing makes coverage and region layers editable.
AnnotLayerRow **annot_open_dialog_rows(Algorithm *algorithm);
void annot_open_dialog_rows_free(AnnotLayerRow **rows);
// The rows the open chooser shows (null when closed) and the dialog (null before first use).
const AnnotLayerRow *const *annot_open_dialog_current_rows();
vdialog *annot_open_dialog();
// OK: annotation on the chosen layer of the window.
void annot_open_dialog_ok(DestStruct *window);
// Follows the window made current: shown for it, or closed.
void annot_open_dialog_refresh(DestStruct *window);
void annot_open_dialog_listener(int flag, void *data);
int annot_layer_is_candidate(const Stream *layer);
