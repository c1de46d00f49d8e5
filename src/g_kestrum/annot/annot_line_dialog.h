#pragma once
// The line style dialog ("Line Style"): the colour, width, pen, fill pattern, arrowheads,
// closed, curved and page-relative style of the selected objects, applied to them at once, and
// the current style that new objects take. One dialog for the program. GUI thread only.
#include "annot_state.h"

// Opens the dialog (made on first use) and fills it: from the selection when the object is not
// null, otherwise the style prepared for a new object of the type (-1 none); raise 1 raises it.
void annot_line_dialog_show(AnnotDataStruct *state, VectorObject *object, int type, int raise = 1);
// After an annotation change: fills an open, shown dialog again (once skipped after an apply
// that did not change the colour).
void annot_line_dialog_refresh();
// The items enabled for the current annotation's kind (active 1) or all disabled.
void annot_line_dialog_enable(int active);
void annot_line_dialog_close();
// Loads and wires the dialog; null when the resources lack it (after the warning).
vdialog *annot_line_dialog_create(AnnotDataStruct *state);
// The dialog, null before it was first made.
vdialog *annot_line_dialog();
// Stores the dialog's values as the current style and writes them into the selected objects.
void annot_line_apply();
// Restyles one object (top-level 1 for a selected object, 0 for a member of a group); count is
// the number of selected objects.
void annot_line_apply_to_object(AnnotDataStruct *state, vdomainObject *item, VectorObject *object,
                                int top_level, int count);
void annot_line_apply_region_colour(AnnotDataStruct *state, vdomainObject *item,
                                    VectorObject *object, int count);
// The preset widths of the width menu, in menu order after its empty entry.
extern const double annot_line_preset_widths[10];
// The menu entry (0 none, 1 to 10 a preset) whose preset equals the width as a float.
int annot_line_preset_entry(double width);
// The colour chooser's answer (a kit colour) for the line style.
void annot_line_colour_chosen(const vcolor *colour, void *data);
