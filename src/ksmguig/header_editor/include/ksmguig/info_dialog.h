#pragma once
// The dataset information dialog: name, kind, coordinate system, raster size, cell type, null
// value and data file size of a dataset header, with an edit button for the header editor. One
// dialog per process, refreshed by name. GUI thread only.
#include "rovuzu/rovuzu.h"

// Shows or refreshes the dialog for a dataset (a null name shows the header read last again):
// 1 when shown (or when the refresh was skipped), 0 when the dialog is missing or the header
// cannot be read (with a warning).
int g_show_info_from_name(const char *name, int apply);
// 1 while the dialog is open.
int g_show_info_is_open();
// The dialog once loaded, else null.
vdialog *g_show_info_dialog();
