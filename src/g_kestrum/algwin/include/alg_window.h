#pragma once
// The algorithm window ("Algorithm"): the current image window's algorithm with its description,
// the tree of surfaces and layers, the process diagram, the property pages, a toolbar and the
// view-mode, mosaic and resampling switches. One per process, built on first use from the
// dialog "overlays_dialog" and only hidden when closed. GUI thread only.
#include "rovuzu/rovuzu.h"

struct Algorithm;

// Set around an announcement of a change that its announcer has already shown; the window's
// listener then updates only its algorithm page.
extern unsigned char alg_change_guard;
// Set by moving a surface row: the next synchronisation of the tree selection keeps it.
extern unsigned char alg_moving_surface;

int alg_window_create();
// The window's dialog (null until built).
vdialog *alg_window_dialog();
// The window's dialog, built first when needed (null when it cannot be built).
vdialog *alg_window_built();
int alg_window_open();
void alg_window_refresh();
void alg_window_notify(int flag, void *data);
void alg_window_close();
int alg_window_command(int command, vobject *context);
// 1 while the window is open (shown).
int alg_window_is_open();

void tree_select_current_layer();
void change_raster_entry_enable();
void change_raster_entry_disable();
void feather_toggle_update(vdialog *dialog, Algorithm *algorithm);
int feather_toggle_value();

// Menu callbacks of the main program.
void edit_alg_cb(vobject *item);
void new_alg_cb(vobject *item);
void explore_cb(vobject *item);

// What later editors reach the window through: the image window the algorithm window shows (the
// current window, null when none), its algorithm (null when none) and the tree's selection hook.
// The window's items and listeners act on the window it shows: they ask here.
struct DestStruct;
DestStruct *alg_window_dest();
Algorithm *alg_window_algorithm();
void algtree_selection_notify(vdialogItem *item, vevent *event, int code);
