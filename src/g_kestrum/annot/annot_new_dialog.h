#pragma once
// The new-annotation dialog ("annot_new_dialog"): the kind of a new annotation layer (vector
// file, regions of a dataset header, ARC/INFO coverage), the file or coverage it draws and, while
// the algorithm shows no data, its datum, projection and extents; OK adds the layer, loads it and
// opens annotation on it. GUI thread only.
#include "annot_state.h"

struct g_chsr_info;
struct g_arc_chsr_info;

// The kind the dialog starts with (the menus' annotate entries set it).
void annot_new_set_kind(int kind);
void annot_new_dialog_open(Algorithm *algorithm);
// Follows the window made current: shown for its algorithm, or closed.
void annot_new_refresh(DestStruct *window);
void annot_new_listener(int flag, void *data);
int annot_new_command(int command);
int annot_new_datum_chosen(vdialog *chooser, char *datum);
int annot_new_proj_chosen(vdialog *chooser, const char *projection);
int annot_new_file_chosen(g_chsr_info *record, const char *name, void *kind, int layer_only);
void annot_new_coverage_chosen(g_arc_chsr_info *record, char *name, void *kind);
void annot_new_create(DestStruct *window);
void annot_new_set_editable(Algorithm *algorithm);

// For the checks: the dialog (null before first use), the kind chosen, the free-geometry flag
// and the shown datum and projection.
vdialog *annot_new_dialog();
int annot_new_chosen_kind();
int annot_new_geometry_is_free();
const char *annot_new_shown_datum();
const char *annot_new_shown_projection();
