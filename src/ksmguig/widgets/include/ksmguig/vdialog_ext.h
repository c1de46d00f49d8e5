#pragma once
// The extended dialog class "g_vdialog" that the programs use for their windows: notifies for
// pointer, button, key and update events without a class of one's own; tooltips and a status
// line (tooltip.h); each dialog comes back where it stood last, kept in the preference store
// under "pos_rect" followed by its tag; a stereo mode that moves every open dialog into the
// stereo area of the screen and back. Opening is deferred to the event loop (image windows,
// class "g_image_dialog", open at once and are never remembered; the dialog tagged "Tools" is
// remembered but not restored). GUI thread only.
#include "rovuzu/rovuzu.h"

using g_vdialog_notify = void (*)(vdialog *dialog, vevent *event);

// The class, made on the first call (which also starts and enables the tooltip manager).
const vclass *g_vdialogGetDefaultClass();
void g_vdialog_close(vdialog *dialog);

// Notifies; the motion notify switches pointer-motion events on for the window.
void g_vdialog_set_motion_notify(vdialog *dialog, g_vdialog_notify notify);
void g_vdialog_set_button_down_notify(vdialog *dialog, g_vdialog_notify notify);
void g_vdialog_set_button_up_notify(vdialog *dialog, g_vdialog_notify notify);
void g_vdialog_set_key_down_notify(vdialog *dialog, g_vdialog_notify notify);
void g_vdialog_set_key_up_notify(vdialog *dialog, g_vdialog_notify notify);
void g_vdialog_set_update_notify(vdialog *dialog, g_vdialog_notify notify);

// The class's two added methods: a non-null handle makes the dialog show tooltips (and receive
// pointer motion); the status item shows the status text of the item under the pointer.
void g_vdialog_handle_set_tooltip_method(vdialog *dialog, void *handle);
void g_vdialog_handle_set_status_item_method(vdialog *dialog, void *companion,
                                             vtextitem *status_item);

// Both store 0: every extended dialog opens not topmost and without a menu entry for it.
void g_vdialog_set_always_on_top(vdialog *dialog, int flag);
void g_vdialog_set_always_on_top_menu(vdialog *dialog);

// Records the rectangle as the dialog's last position.
void g_vdialog_update_size(vdialog *dialog, const vrect *rect);
// Adds the window frame's border width to x and its title height to y (subtracts them with
// `inverse`).
void g_vdialog_calc_rect(const vrect *source, vrect *target, int inverse);
// Gives the dialog the rectangle, or with null its place in the stereo area.
void g_vdialog_stereo_reposition_dialog(vdialog *dialog, const vrect *rect);
void g_vdialog_stereo_on(int stereo_width, int stereo_height, int vertical_offset);
void g_vdialog_stereo_off();
// Called with 1 after stereo mode was switched on and 0 after it was switched off (null: none).
extern "C" {
extern void (*p_g_vdialog_dest_move_func)(int);
}

// Places a window relative to another (null: the screen) by the toolkit's placement codes,
// unless a "pos_rect" rectangle is stored for it (its opening restores that).
void g_window_place(vwindow *window, vwindow *reference, int horizontal, int vertical);
