#pragma once
// The scattergram: one band plotted against another as a frequency image, with regions that
// become classification layers of the current image window.
#include <string>

struct vobject;
struct vdialog;
struct ScatterInfo;

// The menu entry: opens the first scattergram, or raises the open ones.
void scatter_cb(vobject *item);
void scatter_raise_windows();
void scatter_clone();
void scatter_close_window(vdialog *dialog);
int scatter_all_iconified();
int scatter_one_open();
// Stops the print engines still running and deletes their files (exit and kill).
void scatter_print_cleanup();
void scatter_input_changed(ScatterInfo *si, bool import_regions);
void scatter_refresh_current_window(ScatterInfo *si);
// The input chosen in the setup dialog's chooser: 1 taken, 0 not.
int scatter_open_input(const char *name);
int scatter_selected_object_id(const ScatterInfo *si);

// For the test probe: every window's input, limits, counts and regions; a drag over the current
// window's drawing area (y upwards from its bottom); its drawing area resized.
std::string scatter_describe();
void scatter_probe_gesture(int x1, int y1, int x2, int y2);
void scatter_probe_size(int w, int h);
