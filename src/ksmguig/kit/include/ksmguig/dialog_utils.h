#pragma once
// Small dialog and item helpers. GUI thread only, except g_dialog_destroy_item_later.
#include "rovuzu/rovuzu.h"

struct DatasetHeader;

// The dialog a command came from: the dialog itself (a key) or the dialog of its item; null for
// any other sender.
vdialog *g_sender_dialog(vobject *sender);
// Sets the text of a text item and scrolls it so that its end shows (a null item does nothing).
void g_position_text(vtextitem *item, const char *text);
// The same with the item's own text, from the event loop.
void g_reposition_text_later(vtextitem *item);
// The text item class "g_autoRepos": keeps the end of its text visible when it is resized.
const vclass *g_autoReposGetClass();

// Resizes (width, height) and places (x, y) a window; -1 leaves a value as it is; a missing
// coordinate centres the window on the screen in that direction. 1 when it was resized.
int g_size_and_place(vwindow *window, int x, int y, int width, int height);
// Index of the first entry whose name is exactly `name`, or -1.
int g_get_menu_item_index(vmenu *menu, const char *name);

// Menu of the linear units "Meters" ... "Natural" (the caller owns it).
vmenu *g_unit_menu_create();
char *g_unit_menu_get_string(voptionmenu *menu); // a copy of the chosen unit's name
int g_unit_menu_get_value(const char *text);     // table index; 0 (Meters) when none matches

// Bands of a dataset header: a new menu with one item "B<n>:<label>" per band of a raster
// header, else a menu "Empty" with the item "No Bands" (the caller owns it). band_string writes
// the label of band `band` (from 1) into a buffer of at least G_BAND_STRING_SIZE bytes.
inline constexpr int G_BAND_STRING_SIZE = 200;
vmenu *g_band_menu(const DatasetHeader *header);
void band_string(char *buffer, const DatasetHeader *header, int band);

// The index of the chosen member of the exclusive group named `name`, or -1 when none is on.
int g_exclusive_get_value(vdialog *dialog, const char *name);
// Chooses a member (a negative index the first, one past the end the last).
void g_exclusive_set_value(vdialog *dialog, const char *name, int index);
// Destroys an object (an item is taken out of its container) from the event loop; any thread.
void g_dialog_destroy_item_later(vobject *item);
// Enables or disables an item; g_item_set_shown also shows or hides it (a null item does
// nothing).
void g_item_set_enabled(vdialogItem *item, bool on);
void g_item_set_shown(vdialogItem *item, bool on);
// Sets the text of a text item, or else the item's title (a null item does nothing; a null text
// is empty).
void g_item_set_label(vdialogItem *item, const char *text);
// "family:Arial-size:8" when that family is installed; otherwise the font is left alone.
void g_item_set_default_system_font(vdialogItem *item);
void g_dialog_set_always_on_top();
// The default transport of the toolkit's sessions: "local". (The name is spelt so.)
const char *g_get_default_trasport();
// Prints the current drawing target's clip rectangles on the library's error stream.
void g_debug_clip_path(const char *label, int which);
