#pragma once
// The polarisation signature window (one per process).
#include "polsig_record.h"

// Builds the window and its set-up dialog and computes the first signature; null when a dialog
// cannot be loaded (after its message). close_callback runs on the close commands; the program's
// main window is never closed by them.
vdialog *polsig_open(void (*close_callback)(), vdialog *main_window);
vdialog *polsig_window();
polsig_record *polsig_current();
void polsig_set_current(polsig_record *r);
vdialog *polsig_setup_dialog();
// Takes the file name (a copy), or the text of "input_name" when null, and recomputes.
void polsig_recompute(const char *file_name);
int polsig_setup_and_compute(polsig_record *r, int grid_x, int grid_y);
int polsig_check_readable(const char *name);
// The program's main window, which the opener tells (the close of the main window runs only the
// callback).
vdialog *polsig_main_window();
// Run when a drag begins on the window's canvas.
void polsig_set_drag_notify(void (*notify)());
void polsig_drag_notify();
