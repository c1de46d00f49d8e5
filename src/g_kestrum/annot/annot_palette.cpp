// The annotation tool palette: enabling its entries for the current state and restoring the
// state's tool.
#include "annot_state.h"

#include "annot_attrib.h"
#include "annot_info_dialog.h"

void annot_palette_enable(AnnotDataStruct *, int flag) {
    annot_attrib_set_sensitive(flag);
    annot_info_set_active(flag);
}

void annot_palette_restore_tool(AnnotDataStruct *) {}

void annot_palette_tooltips_init(vdialog *) {}

void annot_palette_install_notifies(AnnotDataStruct *) {}

void annot_palette_motion(vdialog *, vevent *) {}
