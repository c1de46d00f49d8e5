#pragma once
// The Preferences dialog and its editor of the dataset search path. GUI thread only.
#include "rovuzu/rovuzu.h"

// Builds the dialog, hidden, the first time: false when it is missing from the resources.
bool preferences_dialog_build();
// Puts the held values into the items and the stored search path into its list.
void preferences_dialog_fill();
void preferences_dialog_fill_values();
// Opens the dialog (raises it when open) and follows the current window while it is shown.
void preferences_dialog_show();
vdialog *preferences_dialog();

void preferences_cb(vobject *item);
void preferences_reload_cb(int flag, void *data);
// Stores the rows of the search-path list as the dataset search path (store and KSMDSDIR).
void dsdir_save();
struct g_chsr_info;
g_chsr_info *dsdir_chooser_create();
int dsdir_chooser_cb(g_chsr_info *record, const char *name, void *client_data, int layer_only);
