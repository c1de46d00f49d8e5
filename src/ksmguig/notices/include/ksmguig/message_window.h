#pragma once
// The message window for long texts, the list chooser, directory listings in it, and list view
// columns sized to their texts. GUI thread only, except g_thread_show_message.
#include "rovuzu/rovuzu.h"

// Opens a message window with a copy of the text (a null text shows nothing).
void g_show_message(const char *text);
// The same from any thread, through the GUI thread's event pool.
void g_thread_show_message(const char *text);
// The message window's window notify.
void msg_dialog_notify(vdialog *dialog, vevent *event);

// The chooser's answer: on OK the selected row's text and number (a non-zero result closes the
// chooser); on cancel (dialog, null, -1), only when the chooser has no parent.
using g_list_choose_notify = int (*)(vdialog *dialog, const char *text, int row);
// Offers the strings (ended by a null entry) in a list; mode 1 allows one selection only.
void g_list_choose(vwindow *parent, const char *const *strings, const char *title, int mode,
                   g_list_choose_notify notify);
// The list chooser now open, or null.
vdialog *g_list_chooser_dialog();
// Offers the names of a directory (those ending exactly in ".<ext>" when ext is given and not
// "*"); returns the name chosen at the previous listing, or null. Nothing opens for no names.
const char *g_list_dir(vwindow *parent, const char *directory, const char *ext, const char *title);
// Sizes each column of the list view to its widest text plus twice the spacing (10 with none).
void g_resize_listview(vlistview *list);
