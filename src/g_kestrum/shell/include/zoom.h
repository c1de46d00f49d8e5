#pragma once
// Pointer modes, zoom, pan and geolink commands of the image windows. GUI thread only.
#include "zoom_codes.h"

struct DestStruct;
struct vdialogItem;

// Pointer modes: one value for every window (get_pointer_mode, records.h), 0 roam, 1 zoom,
// 2 pointer, 3 zoom box; the controls and windows follow.
void set_pointer_mode_all(int mode);
// Sets mode 0 and registers the listener that turns pointer events into roams and zooms.
void pointer_modes_init();

// The toggles that show each mode; the same control may be added twice.
void roam_mode_control_add(vdialogItem *control);
void zoom_mode_control_add(vdialogItem *control);
void zoom_box_mode_control_add(vdialogItem *control);
void pointer_mode_control_add(vdialogItem *control);
void roam_mode_control_remove(vdialogItem *control);
void zoom_mode_control_remove(vdialogItem *control);
void zoom_box_mode_control_remove(vdialogItem *control);
void pointer_mode_control_remove(vdialogItem *control);
// The controls of a mode's list, in order (for tests).
int pointer_mode_control_count(int mode);
vdialogItem *pointer_mode_control_at(int mode, int index);

// Commands on the current window (the display engine told at once), on a given window (the
// change notification refreshes it), and the worker of both.
void zoom_command(int code);
void zoom_command_on(int code, DestStruct *dest);
void zoom_command_do(int code, DestStruct *dest, int direct);

void set_cursor_hcursor();
void set_cursor_pencil();
void set_cursor_inout();
// Ends the roam and zoom drags of every window.
void end_all_drags();
