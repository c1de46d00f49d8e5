// Applying the main program's preferences: every load starts from the built-in defaults and reads
// the store (app/preferences), then fills the file history, its menu and the Preferences dialog;
// a value the user changes in the dialog reaches the windows and menus it concerns.
#include "preferences_apply.h"
#include "current_window.h"

#include "canvas.h"
#include "file_history.h"
#include "menus.h"
#include "preferences.h"
#include "preferences_dialog.h"
#include "records.h"

#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"

#include <cstring>

namespace {

// A stored frame rate as the dialog's control can hold it: the control's range bounds it.
int frame_rate_in_range(int stored) {
    vdialog *d = preferences_dialog();
    auto *spinner =
        d ? dynamic_cast<vspinner *>(g_item_recurse_plus(d, "3d_frame_rate", __FILE__, __LINE__))
          : nullptr;
    if (!spinner)
        return stored;
    vspinnerSetValue(spinner, stored);
    return vspinnerGetValue(spinner);
}

void every_canvas(void (*f)(CanvasStruct *)) {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w->canvas)
                f(w->canvas);
}

// Values changed outside the dialog show in it.
[[maybe_unused]] const bool values_shown_registered =
    (preferences_set_values_shown(&preferences_dialog_fill_values), true);

} // namespace

void preferences_init() {
    preferences_load(false);
}

void preferences_load(bool show) {
    if (!preferences_dialog_build()) {
        g_pop_warning(nullptr, "%s", "Could not find Preferences dialog");
        return;
    }
    preferences_read_store(&frame_rate_in_range);
    file_history_load(pref_file_hist_max());
    file_history_rebuild_menu();
    preferences_dialog_fill();
    if (show)
        preferences_dialog_show();
}

// Written in one rewrite of the store: on failure none is, and the warning names the value the
// failure came at; the file history is saved with the values.
void preferences_save() {
    g_prefs_begin_batch();
    preferences_write_store();
    file_history_save(pref_file_hist_max());
    const int failed = g_prefs_end_batch();
    if (const char *label = preferences_saved_label(failed))
        g_pop_warning(nullptr, "Could not save \"%s\" Preference", label);
}

void preferences_restore_defaults() {
    preferences_values_restore_defaults();
    toolbars_relayout();
    preferences_dialog_fill_values();
}

void preferences_exit() {
    preferences_save();
    preferences_values_free();
    file_history_free(file_history);
    file_history = nullptr;
}

void preferences_item_set(const char *tag, int value) {
    if (!preferences_item_store(tag, value))
        return;
    if (strcmp(tag, "prefs_dither_type") == 0) {
        if (current_dest)
            canvas_redraw_transforms(current_dest->canvas);
    } else if (strcmp(tag, "prefs_scroll_bars") == 0) {
        every_canvas(&canvas_update_scrollbars);
    } else if (strcmp(tag, "prefs_icon_size") == 0) {
        toolbars_relayout();
    } else if (strcmp(tag, "prefs_file_menu_history_max") == 0) {
        file_history_rebuild_menu();
    }
}
