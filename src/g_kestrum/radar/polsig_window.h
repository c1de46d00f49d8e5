#pragma once
// The polarisation signature window (one per process).
#include "polsig_record.h"

// Builds the window and its set-up dialog and computes the first signature; null when a dialog
// cannot be loaded (after its message). close_callback runs on the close commands.
vdialog *polsig_open(void (*close_callback)());
vdialog *polsig_window();
polsig_record *polsig_current();
// Takes the file name (a copy), or the text of "input_name" when null, and recomputes.
void polsig_recompute(const char *file_name);
int polsig_setup_and_compute(polsig_record *r, int grid_x, int grid_y);
int polsig_check_readable(const char *name);
// The program's main window when it is the signature window (its close runs only the callback).
vdialog *polsig_main_window();
extern vdialog *polsig_main_window_value;
