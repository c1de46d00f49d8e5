// The polarisation signature window: the input file, the pixel (line and cell), the averaging
// window and the signature type, and the signature record computed from them.

#include "polsig_window.h"

#include "polsig_view.h"

#include "radar_gui.h"
#include "radar_lib.h"

#include "radar/radar.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/chsr.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The signature window's object, kept by the window: its set-up dialog and the program's main
// window, which the window's Close never closes.
struct PolsigWindow : g_single_dialog<PolsigWindow> {
    PolsigWindow(vdialog *window, vdialog *setup_dialog, vdialog *main)
        : g_single_dialog(window), setup(setup_dialog), main_window(main) {}
    // Fixed for the life of the object; the view code reaches its controls through this pointer.
    vdialog *const setup;
    vdialog *const main_window;
};
// The view and the helpers below look the window up here, so it must be adopted before item() can
// find anything in it.
vdialog *signature_window() {
    return PolsigWindow::the_dialog();
}
vdialog *setup_dialog() {
    const PolsigWindow *w = PolsigWindow::the();
    return w ? w->setup : nullptr;
}
// The record that the mouse, the set-up controls and polsig_recompute act on; null until
// polsig_open creates one.
polsig_record *g_current = nullptr;
void (*g_close_callback)() = nullptr;
vtimer *g_timer = nullptr;
g_chsr_info *g_chooser = nullptr;
// The title as loaded. Each computation builds its title from this text, so the reference suffix
// cannot pile up.
std::string g_title;

// Codes start at 1; 0 is used in the entry that closes the command table.
enum Command {
    kHelp = 1,
    kRedraw,
    kType,
    kEdit,
    kSetup,
    kClose,
    kResetView,
    kBoundBox,
    kAxes,
    kDrawMode,
    kFallback,
};

vdialogItem *item(const char *name) {
    return radar_item(signature_window(), name);
}

// A missing field, an empty one or text that is no number reads as 0.
int int_field(const char *name) {
    auto *t = dynamic_cast<vtextitem *>(item(name));
    return t ? std::atoi(vtextitemGetText(t)) : 0;
}

void set_int_field(const char *name, int v) {
    if (auto *t = dynamic_cast<vtextitem *>(item(name)))
        vtextitemSetText(t, radar_int_text(v));
}

// The null argument makes polsig_recompute take the file name from the input field.
void timer_expired(vtimer *t) {
    vtimerStop(t);
    polsig_recompute(nullptr);
}

// Collects edits: each call restarts the wait, so a burst of changes leads to one computation
// after the last of them. The timer is created once and does not recur.
void start_timer() {
    if (g_timer == nullptr) {
        g_timer = vtimerCreate();
        vtimerSetRecurrent(g_timer, 0);
        vtimerSetPeriod(g_timer, 0, 500000000);
        vtimerSetNotify(g_timer, &timer_expired);
    }
    vtimerStop(g_timer);
    vtimerStart(g_timer);
}

// Finds the dialog a command came from, for the warning's parent and for Close; a sender that is
// neither dialog nor item counts as the signature window.
vdialog *issuer(vobject *sender) {
    if (auto *d = dynamic_cast<vdialog *>(sender))
        return d;
    if (auto *i = dynamic_cast<vdialogItem *>(sender))
        return vdialogItemGetDialog(i);
    return signature_window();
}

int polsig_command(vcommand *command, vobject *sender) {
    vdialog *from = issuer(sender);
    switch (vcommandGetSelector(command)) {
    case kHelp:
        if (g_ksm_help(nullptr, "POLSIG") != 0)
            g_pop_warning(from, "%s", "No Help Available");
        return 1;
    // A redraw or a new type computes at once, while edits of the fields go through the timer.
    case kRedraw:
    case kType:
        polsig_recompute(nullptr);
        return 1;
    case kEdit:
        start_timer();
        return 1;
    case kSetup:
        if (setup_dialog() != nullptr) {
            g_window_place(setup_dialog(), signature_window(), vrectPLACE_AFTER, vrectPLACE_CENTER);
            g_show_raised(setup_dialog());
        }
        return 1;
    case kClose:
        // The callback runs while the dialog is still open. What closes is the dialog that sent
        // the command, so Close in the set-up dialog leaves the signature window open.
        if (g_close_callback)
            g_close_callback();
        if (from != nullptr && from != polsig_main_window())
            vdialogClose(from);
        return 1;
    case kResetView:
        // The view's result is passed on as the command's own: 1 when handled, 0 when not.
        return polsig_view_command("resetview_button");
    case kBoundBox:
        return polsig_view_command("showboundbox_toggle");
    case kAxes:
        return polsig_view_command("showaxes_toggle");
    case kDrawMode:
        return polsig_view_command("drawmode_menu");
    case kFallback:
        return polsig_view_command("fallback_menu");
    default:
        return 0;
    }
}

// Returns 0 after the warning when the file cannot be read and 1 when the name is taken;
// polsig_check_readable leaves the text that the warning shows.
int polsig_file_chosen(g_chsr_info *, const char *name, void *, int) {
    if (polsig_check_readable(name) != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text() ? KSS_error_text() : "");
        return 0;
    }
    polsig_recompute(name);
    return 1;
}

// Attaches the commands to a dialog. The table is static and built at the first call, so the
// signature and set-up dialogs share it.
void command_space(vdialog *d) {
    static std::vector<vname> names;
    static std::vector<g_command_entry> table;
    if (table.empty()) {
        const struct {
            const char *name;
            short code;
        } entries[] = {{"help", kHelp},
                       {"redraw", kRedraw},
                       {"signature_type", kType},
                       {"line_text", kEdit},
                       {"cell_text", kEdit},
                       {"window_size_text", kEdit},
                       {"signature_setup", kSetup},
                       {"close", kClose},
                       {"resetview_button", kResetView},
                       {"showboundbox_toggle", kBoundBox},
                       {"showaxes_toggle", kAxes},
                       {"drawmode_menu", kDrawMode},
                       {"fallback_menu", kFallback}};
        // The table keeps pointers into names, so names is filled completely before an address is
        // taken; a later reallocation would leave them dangling.
        names.reserve(sizeof entries / sizeof entries[0]);
        for (const auto &e : entries)
            names.push_back(radar_name(e.name));
        for (size_t i = 0; i < names.size(); ++i)
            table.push_back({&names[i], entries[i].code, 0});
        // The null name ends the table.
        table.push_back({nullptr, 0, 0});
    }
    g_create_dialog_command_space(d, table.data(), &polsig_command);
}

// A value typed into a field: the command of its name runs when the text is committed.
void field_notify(vdialogItem *i, vevent *, int code) {
    // Uses the same timer as the edit command, so if both arrive for one edit they still give one
    // computation.
    if (code == vnotifyCOMMIT)
        start_timer();
}

void group_notify(vdialogItem *i, vevent *, int code) {
    auto *t = dynamic_cast<vtoggle *>(i);
    // When the selection moves, one toggle goes off and another on; reacting to the one that is on
    // avoids computing twice.
    if (code == vnotifyVALUE && t && vtoggleGetValue(t))
        polsig_recompute(nullptr);
}

} // namespace

vdialog *polsig_main_window() {
    const PolsigWindow *w = PolsigWindow::the();
    return w ? w->main_window : nullptr;
}

namespace {
// Optional hook, run by polsig_drag_notify at each press on a canvas; null means none.
void (*g_drag_notify)() = nullptr;
}

void polsig_set_drag_notify(void (*notify)()) {
    g_drag_notify = notify;
}

void polsig_drag_notify() {
    if (g_drag_notify)
        g_drag_notify();
}

// Returns 0 for a readable file, otherwise the error code, with the message left for
// KSS_error_text. A long name is cut to fit the buffer.
int polsig_check_readable(const char *name) {
    if (!radar_file_readable(name)) {
        char text[1024];
        std::snprintf(text, sizeof text, "File '%s' exists but is not readable by you",
                      name ? name : "");
        return kss_error::cannot_read_file(text);
    }
    return 0;
}

vdialog *polsig_open(void (*close_callback)(), vdialog *main_window) {
    g_ksmguig_init();
    radar_register_resource();
    // The dialogs loaded below use these classes, so they are registered first.
    polsig_register_classes();
    // Gives up the object of an earlier opening before a new window is loaded.
    PolsigWindow::release();
    vdialog *window = g_dialog_plus("ksradar_polsig_dialog", __FILE__, __LINE__);
    if (window == nullptr)
        return nullptr;
    command_space(window);
    vdialog *setup = g_dialog_plus("ksradar_polsig_setup_dialog", __FILE__, __LINE__);
    if (setup == nullptr) {
        // The window is not opened without its set-up dialog; the program goes on.
        std::fprintf(stderr, "%s:  unable to obtain dialog from resource file\n", "g_kestrum");
        g_pop_warning(nullptr, "%s:  unable to obtain dialog from resource file", "g_kestrum");
        return nullptr;
    }
    // From here on signature_window(), item() and the set-up lookups find the new dialogs; the
    // hooks and field accesses below depend on it.
    PolsigWindow::adopt(window, setup, main_window);
    command_space(setup);
    polsig_hook_z_scale(setup);
    for (const char *n : {"line_text", "cell_text", "window_size_text"})
        if (vdialogItem *i = item(n))
            vdialogItemSetNotify(i, &field_notify);
    if (auto *group = dynamic_cast<vcontainer *>(item("signature_type")))
        for (int k = 0; k < vcontainerGetItemCount(group); ++k)
            vdialogItemSetNotify(vcontainerGetItemAt(group, k), &group_notify);
    g_chooser = g_chsr_create_info(36, "Input Polarmetric File", nullptr, &polsig_file_chosen,
                                   reinterpret_cast<void *>(intptr_t{4}));
    g_chsr_set_gui(g_chooser, dynamic_cast<vtextitem *>(item("input_name")),
                   dynamic_cast<vbutton *>(item("input")));
    // The name that polsig_setup_and_compute last saved, or an empty text.
    char *name = g_load_string_pref("polsig_input_dataset", "");
    if (auto *t = dynamic_cast<vtextitem *>(item("input_name")))
        vtextitemSetText(t, name ? name : "");
    // Has to come before name is freed.
    g_chsr_set_fn(g_chooser, name);
    safe_free(name);
    for (const char *n : {"line_text", "cell_text"})
        if (auto *t = dynamic_cast<vtextitem *>(item(n)); t && !*vtextitemGetText(t))
            vtextitemSetText(t, "0");
    // A window of 1 stands for the single pixel: polsig_compute_signature averages from 2 upwards.
    if (auto *t = dynamic_cast<vtextitem *>(item("window_size_text")); t && !*vtextitemGetText(t))
        vtextitemSetText(t, "1");
    polsig_reset_controls();
    // Read before the first computation, which sets a title of its own.
    const char *title = vwindowGetTitle(signature_window());
    g_title = title ? title : "";
    radar_place_dialog(signature_window());
    vdialogOpen(signature_window());
    g_set_title_icon(signature_window());
    vwindowRaise(signature_window());
    // Links the record to the window and its canvas and makes it current; polsig_recompute returns
    // at once without a current record.
    polsig_create_record(signature_window());
    polsig_recompute(nullptr);
    g_close_callback = close_callback;
    return signature_window();
}

vdialog *polsig_window() {
    return signature_window();
}

polsig_record *polsig_current() {
    return g_current;
}

// Stores the pointer and nothing else; polsig_make_current also changes the cursors and is the one
// to call when switching records.
void polsig_set_current(polsig_record *r) {
    g_current = r;
}

vdialog *polsig_setup_dialog() {
    return setup_dialog();
}

// Brings the record to the given grid, reads and corrects the fields, computes the heights and
// asks for a drawing. Returns 0, or -1 after a warning. grid_x * grid_y must not exceed 961, the
// number of values the signature buffers hold.
int polsig_setup_and_compute(polsig_record *r, int grid_x, int grid_y) {
    if (grid_x < 2 || grid_y < 2) {
        g_pop_warning(signature_window(), "%s",
                      "Algorithm Grid size must be greater than 1 for both X and Y");
        return -1;
    }
    if (grid_x != r->grid_x || grid_y != r->grid_y) {
        // The base's translation centres the grid, so it has to grow with it: from 31 to 62 points
        // on both axes the factors are 2 and the shift doubles. At the first set-up there is no
        // earlier size and the factors are 1.
        const float rx = r->grid_x && r->grid_y ? float(grid_x) / float(r->grid_x) : 1.0f;
        const float ry = r->grid_x && r->grid_y ? float(grid_y) / float(r->grid_y) : 1.0f;
        r->base[3] *= rx;
        r->base[7] *= ry;
        r->base[11] *= rx > ry ? rx : ry;
    }
    // A buffer that is large enough is kept. The old contents are not copied, as the computation
    // fills the whole grid again.
    if (r->heights == nullptr || grid_x * grid_y > r->grid_x * r->grid_y) {
        safe_free(r->heights);
        r->heights = static_cast<uint32_t *>(
            std::malloc(static_cast<size_t>(grid_x) * static_cast<size_t>(grid_y) * 4));
        // heights stays null here, which makes polsig_post_draw ignore requests.
        if (r->heights == nullptr) {
            g_pop_warning(signature_window(),
                          "Error: Could not allocate buffer (%dx%dx%d = %lld bytes)for Algorithm "
                          "Data.\nTry setting Height Grid X and Y smaller",
                          grid_x, grid_y, 4, static_cast<long long>(grid_x) * grid_y * 4);
            return -1;
        }
    }
    // Stored after the steps above, which compare the new size with the previous one.
    r->grid_x = grid_x;
    r->grid_y = grid_y;
    r->line = int_field("line_text");
    r->cell = int_field("cell_text");
    r->window_size = int_field("window_size_text");
    // The centre must lie at least half a window from each border. With a window of 5 and 100
    // cells, half is 2: cell 1 becomes 2 and cell 99 becomes 97. Corrected values go back into the
    // fields.
    const int half = r->window_size / 2;
    if (r->cell - half < 0)
        set_int_field("cell_text", r->cell = half);
    if (r->line - half < 0)
        set_int_field("line_text", r->line = half);
    if (r->cell + half >= r->n_cells)
        set_int_field("cell_text", r->cell = r->n_cells - half - 1);
    if (r->line + half >= r->n_lines)
        set_int_field("line_text", r->line = r->n_lines - half - 1);
    // 1 selects the cross-polarised signature; the first entry, or a negative result, gives the
    // co-polarised one.
    r->sig_type = g_exclusive_get_value(signature_window(), "signature_type") > 0 ? 1 : 0;
    if (r->canvas != nullptr) {
        const vrect rect = vdialogItemGetDialogRect(r->canvas);
        r->width = rect.w;
        r->height = rect.h;
    }
    if (r->file_name != nullptr)
        g_save_string_pref("polsig_input_dataset", r->file_name);
    int x0, x1, y0, y1, z0, z1;
    // No return may stand between this and the unblocking, or the windows would stay blocked.
    polsig_block_windows();
    // Nonzero when the library call failed and the heights come from the reference matrix instead.
    const int reference =
        polsig_compute_signature(r, grid_x, grid_y, r->heights, &x0, &x1, &y0, &y1, &z0, &z1);
    polsig_unblock_windows();
    r->x_min = x0, r->x_max = x1, r->y_min = y0, r->y_max = y1, r->z_min = z0, r->z_max = z1;
    // The reference signature is no picture of the user's data: the title says so.
    vwindowSetTitle(signature_window(),
                    (g_title + (reference ? " (reference signature)" : "")).c_str());
    polsig_invalidate(r);
    return 0;
}

// Replaces the current record's file name and computes again. A null file_name takes the text of
// the input field. The argument must not be the record's own file_name, which is freed before it
// is copied.
void polsig_recompute(const char *file_name) {
    if (g_current == nullptr)
        return;
    safe_free(g_current->file_name);
    // Cleared because the return for an empty field would otherwise leave a freed pointer in the
    // record.
    g_current->file_name = nullptr;
    if (file_name != nullptr) {
        g_current->file_name = strsave(file_name);
    } else {
        char *text = radar_get_text(signature_window(), "input_name");
        if (text == nullptr || *text == '\0') {
            // With an empty field the previous heights and drawing stay as they are.
            safe_free(text);
            return;
        }
        // The record takes over the text and frees it at the next call.
        g_current->file_name = text;
    }
    // The size must be known before the set-up, which keeps the averaging window inside it.
    polsig_size(g_current->file_name, &g_current->n_cells, &g_current->n_lines);
    g_current->z_scale = polsig_read_z_scale();
    // 31 by 31 is 961 points, exactly what polsig_create_record allocates for each signature.
    if (polsig_setup_and_compute(g_current, 31, 31) != 0)
        g_pop_warning(signature_window(), "%s", KSS_error_text() ? KSS_error_text() : "");
}
