#pragma once
// The point style dialog ("Point Style"): the colour and the page-relative style of the selected
// objects, applied to them at once, and the current style that new objects take. Vector-file
// annotation only. One dialog for the program. GUI thread only.
#include "annot_state.h"

// Opens the dialog (made on first use) and fills it (the type is not used; raise 1 raises it).
// 1 when filled, or for a raster-region or coverage state (nothing shown); 0 for a null state,
// no dialog, no current image window or an unreadable selection.
int annot_point_dialog_show(AnnotDataStruct *state, VectorObject *object, int type, int raise = 1);
void annot_point_dialog_refresh();
void annot_point_dialog_enable(int active);
void annot_point_dialog_close();
vdialog *annot_point_dialog_create();
vdialog *annot_point_dialog();
void annot_point_style_apply();
void annot_point_style_apply_to_object(AnnotDataStruct *state, vdomainObject *item,
                                       VectorObject *object, int top_level);
void annot_point_default_colour_toggled();
void annot_point_colour_chosen(const vcolor *colour, void *data);
