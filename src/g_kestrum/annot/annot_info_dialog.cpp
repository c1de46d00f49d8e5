// The Map Composition Information dialog.
#include "annot_info_dialog.h"

#include "annot_canvas.h"
#include "annot_state.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The Map Composition Information dialog's object, kept by the dialog.
struct AnnotInfoDialog : g_single_dialog<AnnotInfoDialog> {
    using g_single_dialog::g_single_dialog;
};

// These five names are the ones annot_info_set_active empties. The two modified toggles are not
// among them, so they keep their last setting while the texts are blank.
constexpr const char *kTexts[5] = {"annot_info_type", "annot_info_mode", "annot_info_filename",
                                   "annot_info_selected", "annot_info_num"};

// The lookup goes through the dialog kept by AnnotInfoDialog, so callers pass just the item's
// name. They test the result for null before using it.
template <class T = vdialogItem> T *item(const char *name) {
    return g_item_as<T>(AnnotInfoDialog::the_dialog(), name);
}

void set_text(const char *name, const char *text) {
    if (vdialogItem *i = item(name))
        vdialogItemSetTitle(i, text);
}

// The modified toggles follow the state's flag, whatever was clicked.
void set_modified(const AnnotDataStruct *s) {
    // Both toggles are written explicitly, so exactly one ends up set: with modified at 5, yes
    // gets 1 and no gets 0.
    if (auto *yes = item<vtoggle>("annot_info_modified_yes"))
        vtoggleSetValue(yes, s->modified ? 1 : 0);
    if (auto *no = item<vtoggle>("annot_info_modified_no"))
        vtoggleSetValue(no, s->modified ? 0 : 1);
}

// KSM_get_filename hands back a string that must be released here, so it is copied into out before
// safe_free. A null or empty path gives an empty text, which annot_info_file_text turns into its
// own wording.
std::string name_part(const char *path) {
    if (!path || !path[0])
        return {};
    char *name = KSM_get_filename(path);
    std::string out = name ? name : "";
    safe_free(name);
    return out;
}

void fill(AnnotDataStruct *s) {
    // For a kind outside 0 to 2 the file text is left as it was, while the kind text below becomes
    // empty.
    if (s->kind >= 0 && s->kind <= 2)
        set_text("annot_info_filename", annot_info_file_text(s->kind, s->file_name).c_str());
    set_text("annot_info_type", annot_info_kind_text(s->kind));
    set_text("annot_info_mode", annot_info_mode_text(s->tool_class).c_str());
    char text[32];
    snprintf(text, sizeof text, "%d", s->object_count);
    set_text("annot_info_num", text);
    if (!s->domain)
        return;
    // The kit gives no set when nothing passes the filter: that is a count of 0.
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection, &annot_object_filter);
    snprintf(text, sizeof text, "%d", set ? static_cast<int>(set->objects.size()) : 0);
    // The set belongs to this function, so its size is read first and the set is destroyed once
    // the number is in the buffer.
    if (set)
        vdomainDestroyObjectSet(set);
    set_text("annot_info_selected", text);
    set_modified(s);
}

// Closing from the window frame takes the same path as command 0, so both leave the dialog in the
// same state.
vbool annot_info_notify(vwindow *) {
    annot_info_close();
    return 0;
}

} // namespace

const char *annot_info_kind_text(int kind) {
    switch (kind) {
    case 0:
        return "Vector File";
    case 1:
        return "Raster Region";
    case 2:
        return "ARC/INFO Coverage";
    default:
        return "";
    }
}

// Finds the name to show for a file. For a coverage the packed specification is split, and
// workspace and cover are joined again so that name_part can cut out the last part: workspace
// "/maps" and cover "roads" give "/maps/roads" and then "roads".
std::string annot_info_file_text(int kind, const char *file_name) {
    std::string name;
    char *workspace = nullptr, *cover = nullptr, *third = nullptr;
    // The tests run from left to right, so the unpacking is tried just for a coverage with a
    // non-empty name. If it fails, the plain file name is used as for the other kinds.
    if (kind == 2 && file_name && file_name[0] &&
        arcinfo_unpack_fspec(file_name, &workspace, &cover, &third) == 0) {
        const std::string joined = std::string(workspace ? workspace : "") +
                                   KSM_get_native_file_sep() + (cover ? cover : "");
        name = name_part(joined.c_str());
    } else {
        name = name_part(file_name);
    }
    // The three strings are released on both paths. They start as null because the unpacking may
    // not have run.
    safe_free(workspace);
    safe_free(cover);
    safe_free(third);
    return name.empty() ? "Not yet saved" : name;
}

std::string annot_info_mode_text(int tool_class) {
    switch (tool_class) {
    case 1:
        return "Select and edit points mode";
    case 2:
        return "Select and move/resize mode";
    case 3:
        return "Zoom mode";
    case 4:
        return "Add new vector object mode";
    case 5:
        return "Add point to existing vector mode";
    default: {
        // The fixed words take 25 characters and an int at most 11, so 48 bytes hold the text with
        // its end mark. Tool class 9 gives "Transient internal mode: 9".
        char text[48];
        snprintf(text, sizeof text, "Transient internal mode: %d", tool_class);
        return text;
    }
    }
}

vdialog *annot_info_dialog() {
    return AnnotInfoDialog::the_dialog();
}

// Works in a fixed order: check window and state, make the dialog if there is none, bring it into
// view, then fill it. A missing window is reported to the user, while a missing state ends the
// call silently.
void annot_info_open(DestStruct *window, int raise) {
    if (!window) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return;
    }
    AnnotDataStruct *s = annot_current();
    if (!s)
        return;
    vdialog *dialog = AnnotInfoDialog::the_dialog();
    if (!dialog) {
        dialog = g_dialog_plus("annot_info_dialog", __FILE__, __LINE__);
        if (!AnnotInfoDialog::adopt(dialog))
            return;
        g_window_place(dialog, nullptr, 6, 6);
        g_set_icon(dialog, "Info", 0);
        g_show_raised(dialog);
        vwindowSetTitle(dialog, "Map Composition Information");
        // The names are static because the static command table keeps their addresses. Both are
        // built once, on the first pass through here.
        static vname names[4] = {vnameInternGlobal("annot_info_cancel"),
                                 vnameInternGlobal("annot_info_help"),
                                 vnameInternGlobal("annot_info_modified_no"),
                                 vnameInternGlobal("annot_info_modified_yes")};
        // Alt and the letter.
        static const g_command_entry table[] = {{&names[0], 0, ('c' << 16) | 8},
                                                {&names[1], 1, ('h' << 16) | 8},
                                                {&names[2], 3, ('n' << 16) | 8},
                                                {&names[3], 2, ('y' << 16) | 8},
                                                {nullptr, 0, 0}};
        // The second number of each table row is the selector that annot_info_command switches on.
        // The "no" toggle sends 3 and the "yes" toggle 2, and the row with a null name ends the
        // table.
        g_create_dialog_command_space(dialog, table, &annot_info_command);
        vwindowSetCloseHook(dialog, &annot_info_notify);
    }
    // A dialog that was made earlier and then closed is shown again here, without repeating the
    // setup above.
    if (!vwindowIsOpen(dialog)) {
        g_show_raised(dialog);
    }
    if (vwindowIsIconified(dialog))
        vwindowUniconify(dialog);
    if (raise == 1)
        vwindowRaise(dialog);
    fill(s);
}

void annot_info_refresh() {
    vdialog *dialog = AnnotInfoDialog::the_dialog();
    // The iconified test matters because annot_info_open would uniconify the dialog. Raise is 0,
    // so a refresh does not ask for the window to be raised.
    if (annot_current() && dialog && vwindowIsOpen(dialog) && !vwindowIsIconified(dialog))
        annot_info_open(app_current_window(), 0); // the palette's state, on the current window
}

void annot_info_set_active(int active) {
    vdialog *dialog = AnnotInfoDialog::the_dialog();
    if (!dialog || !vwindowIsOpen(dialog))
        return;
    if (active) {
        annot_info_refresh();
        return;
    }
    for (const char *name : kTexts)
        set_text(name, "");
}

void annot_info_close() {
    if (vdialog *dialog = AnnotInfoDialog::the_dialog(); dialog && vwindowIsOpen(dialog))
        vdialogClose(dialog);
}

int annot_info_command(vcommand *command, vobject *) {
    switch (vcommandGetSelector(command)) {
    case 0:
        annot_info_close();
        return 1;
    case 1:
        g_ksm_help(nullptr, "ANNOTATION");
        return 1;
    // Both toggles share one path: the click changes nothing in the state, and set_modified writes
    // the state's flag back over what the click did to the toggles.
    case 2:
    case 3: {
        AnnotDataStruct *s = annot_current();
        if (!s)
            return 0;
        set_modified(s);
        return 1;
    }
    default:
        return 1;
    }
}
