#pragma once
// The Formula dialog ("Formula"): the formula of the current layer of the current image window's
// algorithm, its argument bindings on four pages, the formula written out with its arguments,
// formula files and the formula menus. One per process, built on first use from the dialog
// "formula_dialog" and only hidden when closed. GUI thread only.
#include "ksmguig/notices.h"
#include "rovuzu/rovuzu.h"

struct Stream;

// Opens the editor on the current layer (a default image window first when there is none).
void formula_open_cb();
// Stops listening and closes the dialog (it stays built).
void formula_close();
// Shows a layer (none, or one that is not a raster layer: the empty, disabled editor).
void formula_show_layer(Stream *layer);
// Drops the parsed tree and shows the current layer of the current image window again.
void formula_refresh();
// The change listener.
void formula_changed(int flag, void *data);
// Loads a formula file into the current layer: 1 when loaded, 0 when refused or failed.
int formula_load_file(const char *path);

// Rebuilds the four argument pages and the written-out view for the layer shown.
void formula_fill_pages(Stream *layer);
void formula_show_page(vdialogItem *page_button);
void formula_show_specific(Stream *layer);

// How the editor asks its yes-or-no questions (g_getyn; tests answer them themselves).
extern void (*formula_ask)(vwindow *parent, const char *text, g_answer_func callback, void *data);

// What the test probe reads of the editor.
vdialog *formula_dialog();
vdialog *formula_comments_dialog();
// The entries of the dialog's menus as "<menu>/<entry>" paths, and choosing one by that path
// (false when there is none).
bool formula_choose_menu_entry(const char *path);
void formula_list_menus(void (*print)(const char *path, const char *tag, int enabled));
