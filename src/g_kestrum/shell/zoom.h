#pragma once
// Pointer modes: one value for every window, 0 roam, 1 zoom, 2 pointer, 3 zoom box.
int get_pointer_mode();
void set_pointer_mode_all(int mode);
void pointer_modes_init();
// Zoom, pan and geolink commands (ZOOM_BUTTON_ codes) on the current window.
void zoom_command(int code);
