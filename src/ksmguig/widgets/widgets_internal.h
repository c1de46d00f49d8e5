#pragma once
// What the colour, chooser, tooltip and dialog modules of the library share with each other and
// with the tests.
#include "rovuzu/rovuzu.h"

namespace ksmguig {

// The sources of the named-colour table: the kit's preference defaults (asked for "Preferences")
// and the library's compiled-in colour image. The table is built again from them at the next
// look-up; a null source is one that cannot be found.
void colour_table_set_sources(const vresourceDescriptor *defaults,
                              const vresourceDescriptor *library);
// The sources a process starts with.
const vresourceDescriptor *default_colour_defaults();
const vresourceDescriptor *library_colour_image();
// Number of rows of the table now in use (built when needed).
int colour_table_size();

// Where the tip window (its size given) goes: below the item's centre, above the item when that
// leaves the screen, or under the pointer (both in the dialog's coordinates); kept on the screen.
void tooltip_place(const vrect *dialog, const vrect *item, int pointer_x, int pointer_y,
                   bool at_pointer, const vrect *screen, vrect *tip);
// The tooltip table's room (entries) and the tip window (null before the start-up).
int tooltip_table_capacity();
int tooltip_table_count();
vdialog *tooltip_window();

// The status item of an extended dialog (null for any other dialog).
vtextitem *vdialog_status_item(vdialog *dialog);
// The window frame's border width and title height that g_vdialog_calc_rect adds: measured on
// the extended dialogs as they open; a test may set them.
void frame_metrics(int *border, int *caption);
void set_frame_metrics(int border, int caption);

} // namespace ksmguig
