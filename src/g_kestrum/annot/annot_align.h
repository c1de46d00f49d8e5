#pragma once
// The Map Composition Alignment dialog: aligns the selected annotation objects to one another.
// GUI thread only.

struct DestStruct;

// The extents of the selection the dialog last counted (object coordinates), shared with the
// object-extents dialog.
struct AnnotSelectionExtents {
    int page_flag;
    double left, top, right, bottom;
    double origin_x, origin_y;
};
extern AnnotSelectionExtents annot_selection_extents;

// The alignment dialog for the window's annotation (none on another display than the primary).
void annot_align_open(DestStruct *window);
// Shown again for the window made current when it is open.
void annot_align_refresh(DestStruct *window);
void annot_align_close();
// The dialog once it was opened (null before).
struct vdialog *annot_align_dialog();
