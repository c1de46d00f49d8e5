#pragma once
// The annotation tool palette: its four palettes of picture entries, their images and tooltips,
// the entries each annotation kind allows, and the palette's tool following the program's
// pointer mode. GUI thread only.
#include "annot_state.h"

// 1 while the palette is enabled for a state, 0 while it is disabled.
extern int annot_palette_enabled;

// Entry positions the rest of the editor refers to.
enum : int {
    ANNOT_MODE_HAND = 3,
    ANNOT_MODE_SELECT = 4,
    ANNOT_MODE_RESHAPE = 5,
    ANNOT_MODE_ZOOM = 6,
    ANNOT_MODE_ZOOM_BOX = 7,
    ANNOT_CHANGE_UNDO = 2,
    ANNOT_CHANGE_FRONT = 7,
    ANNOT_CHANGE_BACK = 8,
};

// The palette class "annot_palette": a palette whose entries carry the checker mask while the
// palette is disabled.
const vclass *annot_palette_get_class();
// Loads the entry images of "annot_images_enabled" and "annot_images_disabled" and builds the
// checker image, once (nothing when either dictionary is missing).
void annot_palette_images_init();
// The 20 x 20 checker image (pixel x, y drawn when x + y is odd); null before it was built.
vimage *annot_palette_checker();
// The image of the named entry image in the enabled (1) or disabled (0) dictionary, or null.
vimage *annot_palette_image(const char *name, int enabled);
void annot_palette_update_undo(AnnotDataStruct *state);
void annot_palette_select_edit_points(AnnotDataStruct *state);
void annot_palette_select_move_resize(AnnotDataStruct *state);
// Follows the program's pointer mode (0 hand, 1 zoom, 2 annotation, 3 zoom box).
void annot_palette_select_tool(int mode);

// The notify functions of the four palettes.
void annot_mode_palette_cb(vdialogItem *palette, vevent *event, int code);
void annot_object_palette_cb(vdialogItem *palette, vevent *event, int code);
void annot_change_palette_cb(vdialogItem *palette, vevent *event, int code);
void annot_special_palette_cb(vdialogItem *palette, vevent *event, int code);

// Copies the selected objects (or coverage arcs) a little away and selects the copies.
void annot_clone_selection(AnnotDataStruct *state);
