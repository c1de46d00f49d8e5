// The Preferences dialog: one item per preference, each change passed on at once, the held
// values written back when it closes; and the editor of the dataset search path, whose every
// change is stored as the core library's "DatasetSearchPath" and as KSMDSDIR.
#include "preferences_dialog.h"

#include "ksm3d_dialogs.h"
#include "notify.h"
#include "preferences.h"
#include "preferences_apply.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/registry.h"
#include "ksmde/realtime.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The Preferences dialog's object, kept by the dialog: its search path list.
struct PreferencesDialog : g_single_dialog<PreferencesDialog> {
    using g_single_dialog::g_single_dialog;
    // Set by preferences_dialog_build; stays null if the dialog has no such list.
    vlistview *dsdir_list = nullptr;
};
vdialog *prefs_dialog() {
    return PreferencesDialog::the_dialog();
}
vlistview *search_list() {
    PreferencesDialog *o = PreferencesDialog::the();
    return o ? o->dsdir_list : nullptr;
}
// Created by the first open_chooser call and reused from then on.
g_chsr_info *dsdir_chooser = nullptr;
// Tells dsdir_chooser_cb what the chosen name is for: true inserts a row, false replaces the
// selected one. Add and Edit set it before the chooser opens.
bool dsdir_adding = false;

// Items whose value is a preference, in command order; then the buttons.
constexpr const char *kValueItems[] = {"prefs_dither_type",
                                       "prefs_units_type",
                                       "prefs_scroll_bars",
                                       "prefs_use_dcomp",
                                       "prefs_default_smoothing_on",
                                       "prefs_icon_size",
                                       "prefs_file_menu_history_max",
                                       "size",
                                       "prefs_keep_alg_dir_exit",
                                       "prefs_adjust_window",
                                       "prefs_auto_refresh",
                                       "prefs_write_world_file",
                                       "prefs_write_world_file_on_save",
                                       "prefs_reproject_on_fly",
                                       "3d_frame_rate",
                                       "3d_use_16bit_depth",
                                       "3d_use_texture_matrix",
                                       "3d_use_16bit_textures",
                                       "dsdir_use_absolute_check"};
constexpr int kValueCount = sizeof kValueItems / sizeof *kValueItems;
// Numbering goes on from the value items, so one selector covers both: 0 to 18 are values, kAdd is
// 19 and kEnd is 27. preferences_command compares ranges, so the list buttons must stay before
// kClose.
enum Button { kAdd = kValueCount, kDelete, kEdit, kUp, kDown, kClose, kDefaults, kHelp, kEnd };
// In the order of Button, since command_table indexes it with i - kAdd.
constexpr const char *kButtons[] = {"user_dsdir_add_button",  "user_dsdir_delete_button",
                                    "user_dsdir_edit_button", "usser_dsdir_up_button",
                                    "user_dsdir_down_button", "prefs_cancel",
                                    "prefs_defaults",         "prefs_help"};

// The position in this list is the preference's value, as item_value and show_value use the menu's
// selection index; reordering would change what a saved value means.
constexpr const char *kDitherNames[] = {"None", "2-Way Error Diffusion",
                                        "Floyd-Steinberg Error Diffusion", "Kernel (Ordered 4x4)"};

vdialogItem *item(const char *name) {
    return prefs_dialog() ? g_item_recurse_plus(prefs_dialog(), name, __FILE__, __LINE__) : nullptr;
}

// The control's class decides how it is read. A null item, or one of another class, gives 0.
int item_value(vdialogItem *i) {
    if (auto *t = dynamic_cast<vtoggle *>(i))
        return vtoggleGetValue(t);
    if (auto *s = dynamic_cast<vspinner *>(i))
        return vspinnerGetValue(s);
    if (auto *o = dynamic_cast<voptionmenu *>(i))
        return voptionmenuGetSelection(o);
    return 0;
}

// The counterpart of item_value; an item of another class is left alone.
void show_value(vdialogItem *i, int value) {
    if (auto *t = dynamic_cast<vtoggle *>(i))
        vtoggleSetValue(t, value != 0);
    else if (auto *s = dynamic_cast<vspinner *>(i))
        vspinnerSetValue(s, value);
    else if (auto *o = dynamic_cast<voptionmenu *>(i))
        voptionmenuSetSelection(o, value);
}

void close_dialog() {
    // Undoes the registration made by preferences_dialog_show, so window changes stop reloading
    // the values before they are saved and the dialog closes.
    notify_register(0, &preferences_reload_cb);
    preferences_save();
    vdialogClose(prefs_dialog());
}

void warn_no_selection() {
    g_pop_warning(prefs_dialog(), "%s", "Please select an entry in the searth path list.");
}

void open_chooser(const char *file_name) {
    if (!dsdir_chooser)
        dsdir_chooser = dsdir_chooser_create();
    g_chsr_set_fn(dsdir_chooser, file_name);
    g_chsr_close();
    g_chsr_open(dsdir_chooser);
}

// The Edit button warns when no row is selected; a double click passes false and does nothing in
// that case.
void dsdir_edit(bool warn) {
    const int r = vlistviewGetSelectedRow(search_list());
    if (r < 0) {
        if (warn)
            warn_no_selection();
        return;
    }
    dsdir_adding = false;
    open_chooser(vlistviewGetCellText(search_list(), r, 0));
}

// Delete, Up and Down change the list here and store it at the end. Add and Edit only open the
// chooser and return, because the list changes later, in dsdir_chooser_cb, which stores it itself.
void dsdir_command(int command) {
    if (!search_list())
        return;
    const int r = vlistviewGetSelectedRow(search_list());
    const int rows = vlistviewGetRowCount(search_list());
    switch (command) {
    case kAdd: {
        dsdir_adding = true;
        char *dir = KSM_get_kestrum_dir();
        // The chooser starts at the program's own directory, as there is no existing entry to
        // start from.
        open_chooser(dir);
        safe_free(dir);
        return;
    }
    case kEdit:
        dsdir_edit(true);
        return;
    case kDelete:
        if (r < 0) {
            warn_no_selection();
            return;
        }
        vlistviewRemoveRow(search_list(), r);
        vlistviewClearSelection(search_list());
        // Row |r - 1|: the one before, or after deleting the first the one that was third.
        if (const int next = r == 0 ? 1 : r - 1; next < vlistviewGetRowCount(search_list()))
            vlistviewSelectRow(search_list(), next, 1);
        break;
    case kUp:
    case kDown: {
        const int to = command == kUp ? r - 1 : r + 1;
        // Refuses a move with no selection or past either end: Up on row 0 gives to = -1. The path
        // is stored again even then.
        if (r >= 0 && to >= 0 && to < rows) {
            // Copied first, so that the text survives the removal of its row.
            const std::string moved = vlistviewGetCellText(search_list(), r, 0);
            vlistviewRemoveRow(search_list(), r);
            // The target index holds in both directions once the row is gone: for A, B, C, moving
            // A down removes it and inserts at 1, giving B, A, C; moving C up also inserts at 1,
            // giving A, C, B.
            vlistviewInsertRow(search_list(), to);
            vlistviewSetCellText(search_list(), to, 0, moved.c_str());
            vlistviewClearSelection(search_list());
            vlistviewSelectRow(search_list(), to, 1);
        }
        break;
    }
    default:
        return;
    }
    dsdir_save();
}

// Splits the selectors by range, in the order of the tests: values, list buttons, then the single
// buttons. Returns 1 for a command it handled and 0 for one it doesn't know.
int preferences_command(vcommand *cmd, vobject *sender) {
    const int n = vcommandGetSelector(cmd);
    if (n < kValueCount) {
        // The new value is read from the control that sent the command and passed on with the
        // item's name, which serves as the preference's tag.
        preferences_item_set(kValueItems[n], item_value(dynamic_cast<vdialogItem *>(sender)));
    } else if (n < kClose) {
        dsdir_command(n);
    } else if (n == kClose) {
        close_dialog();
    } else if (n == kDefaults) {
        preferences_restore_defaults();
        g_pop_warning(
            nullptr, "%s",
            "You have to restart Kestrum after setting preferences to the default values "
            "for the \"Use 16bit Depth Buffer\" and \"Use 16bit Textures\" preferences to "
            "have an effect");
    } else if (n == kHelp) {
        g_ksm_help(nullptr, "PREFS");
    } else {
        return 0;
    }
    return 1;
}

const g_command_entry *command_table() {
    // Static because the table's entries point into this array, so both have to outlive the call.
    static vname names[kEnd];
    static g_command_entry table[kEnd + 1];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < kEnd; i++) {
            names[i] = vnameInternGlobal(i < kValueCount ? kValueItems[i] : kButtons[i - kAdd]);
            // The index becomes the selector that preferences_command receives, which ties the
            // order of kValueItems and Button to its range tests.
            table[i] = {&names[i], static_cast<short>(i), 0};
        }
        // The null entry ends the table, hence one element more than there are commands.
        table[kEnd] = {nullptr, 0, 0};
        built = true;
    }
    return table;
}

// The window's close box closes the dialog as its Close button does.
vbool close_hook(vwindow *) {
    close_dialog();
    return 0;
}

void dsdir_list_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyDOUBLE_CLICK)
        dsdir_edit(false);
}

// Rebuilds the list from the stored search path. It runs on every load, so a reload while the
// dialog is open also puts the selection back on the first row.
void fill_search_path() {
    // Rows go from the last one up, so no remaining row changes its index.
    while (vlistviewGetRowCount(search_list()) > 0)
        vlistviewRemoveRow(search_list(), vlistviewGetRowCount(search_list()) - 1);
    vlistviewSetDimensions(search_list(), 0, 1);
    vlistviewSetSelectMode(search_list(), vlistviewSELECT_SINGLE);
    vdialogItemSetNotify(search_list(), &dsdir_list_notify);
    char *path = KSM_get_data_search_path();
    char **parts = nullptr;
    int count = 0;
    // An empty path or a failed split adds no rows; the two frees below run in either case.
    if (path && path[0] && KSM_split_path(&parts, &count, path) == 0)
        for (int i = 0; i < count; i++) {
            vlistviewInsertRow(search_list(), i);
            vlistviewSetCellText(search_list(), i, 0, parts[i]);
        }
    KSM_free_patharray(parts, count);
    safe_free(path);
    // With the first row selected, Edit, Delete and Down have a row to act on at once.
    if (vlistviewGetRowCount(search_list()) > 0)
        vlistviewSelectRow(search_list(), 0, 1);
}

} // namespace

bool preferences_dialog_build() {
    // Every preferences_load calls this, so a dialog that already exists counts as success and is
    // not built twice.
    if (prefs_dialog())
        return true;
    slider_3d_get_class(); // before the dialog's sliders are loaded
    PreferencesDialog *o =
        PreferencesDialog::adopt(g_dialog_plus("preferences_dialog", __FILE__, __LINE__));
    if (!o)
        return false;
    g_create_dialog_command_space(prefs_dialog(), command_table(), &preferences_command);
    vwindowSetCloseHook(prefs_dialog(), &close_hook);
    // Looked up once and kept, as the search path functions reach the list through search_list().
    o->dsdir_list = g_item_as<vlistview>(o->dialog, "user_dsdir_lv");
    return true;
}

vdialog *preferences_dialog() {
    return prefs_dialog();
}

void preferences_dialog_fill_values() {
    if (!prefs_dialog())
        return;
    for (const char *name : kValueItems) {
        int value = 0;
        // Items the dialog lacks, and names preferences_item_value does not answer for, are
        // skipped and keep what they show.
        if (vdialogItem *i = item(name); i && preferences_item_value(name, &value))
            show_value(i, value);
    }
}

void preferences_dialog_fill() {
    if (!prefs_dialog())
        return;
    // The menu is made only when there is none or it is empty, so repeated fills do not add the
    // names again. It has to exist before the values are filled in, because the dither value
    // selects one of its entries.
    if (auto *dither = dynamic_cast<voptionmenu *>(item("prefs_dither_type"));
        dither &&
        (!voptionmenuGetMenu(dither) || vmenuGetItemCount(voptionmenuGetMenu(dither)) == 0)) {
        vmenu *m = vmenuCreate();
        for (const char *name : kDitherNames)
            vmenuAppendItem(m, vmenuItemCreate(name));
        voptionmenuSetMenu(dither, m);
    }
    if (search_list())
        fill_search_path();
    preferences_dialog_fill_values();
}

void preferences_dialog_show() {
    if (!prefs_dialog())
        return;
    // The choice is open only when dithering is possible, and this is tested again at each
    // showing.
    if (vdialogItem *dither = item("prefs_dither_type")) {
        if (KSMrt_can_dither())
            vdialogItemEnable(dither);
        else
            vdialogItemDisable(dither);
    }
    g_set_icon(prefs_dialog(), "Prefs", 0);
    vrect saved{};
    // Without a saved rectangle the window takes the natural size of its item list, provided both
    // dimensions are positive.
    if (!g_get_rect_resource(prefs_dialog(), &saved)) {
        int w = 0, h = 0;
        vdialogItemNaturalSize(vdialogGetItemList(prefs_dialog()), &w, &h);
        if (w > 0 && h > 0) {
            // A copy of the current rectangle, of which only the width and height change before it
            // is set again.
            vrect r = *vwindowGetRect(prefs_dialog());
            r.w = w, r.h = h;
            vwindowSetRect(prefs_dialog(), &r);
            // Sized, it is placed too: first shown, it comes up in the middle of the screen.
            vwindowPlace(prefs_dialog(), vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
        }
        if (vdialogItem *box = item("pref_3d_hide_box"))
            vdialogItemHide(box);
    }
    vdialogOpen(prefs_dialog());
    vwindowRaise(prefs_dialog());
    g_set_title_icon(prefs_dialog());
    // While the dialog is open, a window change reloads the values; close_dialog ends this.
    notify_register(CHANGE_WINDOW, &preferences_reload_cb);
}

// The menu's way in: loads the preferences and shows the dialog.
void preferences_cb(vobject *) {
    preferences_load(true);
}

// The notification's way in: loads and refills without raising the dialog. Both arguments are
// ignored.
void preferences_reload_cb(int, void *) {
    preferences_load(false);
}

g_chsr_info *dsdir_chooser_create() {
    g_chsr_info *info =
        g_chsr_create_info(38, "Dataset Search Directory", nullptr, &dsdir_chooser_cb, nullptr);
    // Modal, so the user cannot select another row or press Add or Edit between opening the
    // chooser and dsdir_chooser_cb reading the selection and dsdir_adding.
    g_chsr_set_modal(info, 1);
    return info;
}

int dsdir_chooser_cb(g_chsr_info *, const char *name, void *, int) {
    if (!search_list() || !name)
        return 1;
    const int r = vlistviewGetSelectedRow(search_list());
    if (dsdir_adding) {
        // A new directory goes in before the selected row, or at the end when none is selected:
        // with row 1 of three selected it becomes row 1 and the old row 1 moves to 2.
        const int at = r < 0 ? vlistviewGetRowCount(search_list()) : r;
        vlistviewInsertRow(search_list(), at);
        vlistviewSetCellText(search_list(), at, 0, name);
        vlistviewClearSelection(search_list());
        // The new row becomes the selected one, so the next Add goes in before it.
        vlistviewSelectRow(search_list(), at, 1);
    } else if (r >= 0) {
        vlistviewSetCellText(search_list(), r, 0, name);
    }
    dsdir_save();
    return 1;
}

// Joins the rows in list order, with the separator between entries only, then stores the result
// twice. The registry size counts the terminating null, hence the length plus one.
void dsdir_save() {
    std::string joined;
    for (int i = 0; search_list() && i < vlistviewGetRowCount(search_list()); i++) {
        if (i > 0)
            joined += KSM_get_native_path_sep();
        joined += vlistviewGetCellText(search_list(), i, 0);
    }
    // Set before the registry is tried, so this process gets the new path even if the registry
    // write fails. The "%s" keeps a percent sign in a directory name from being read as a format.
    KSM_set_environment_variable("KSMDSDIR", "%s", joined.c_str());
    constexpr const char *kCommon = "Software\\Nordvane Imaging\\Common";
    ksm_regkey *key = nullptr;
    // The key is created only when it cannot be opened; if both fail, the null key leads to the
    // same warning as a failed write.
    if (ksm_reg_open_key(KSM_HKEY_CURRENT_USER, kCommon, &key) != 0 &&
        ksm_reg_create_key(KSM_HKEY_CURRENT_USER, kCommon, &key) != 0)
        key = nullptr;
    // The store's own notice when the value cannot be written: the path would be lost silently.
    if (!key || win32_reg_set_value(key, "DatasetSearchPath", KSM_REG_SZ, joined.c_str(),
                                    static_cast<uint32_t>(joined.size() + 1)) != 0)
        g_pop_warning(nullptr, "Could not set preference key %s value %s in registry",
                      "DatasetSearchPath", joined.c_str());
}
