// The map-composition save-as dialog.
#include "annot_save_dialog.h"

#include "annot_load.h"
#include "annot_save.h"
#include "annot_state.h"
#include "records.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/paths.h"
#include "ksmguig/arc_chsr.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cstdlib>
#include <cstring>

namespace {

// Made once by make_choosers and then kept, unlike those of the Save chooser. No state is bound
// into them; their callbacks work on the dialog and on the editor current at that moment.
g_chsr_info *vector_chooser = nullptr;
g_chsr_info *header_chooser = nullptr;
g_arc_chsr_info *coverage_chooser = nullptr;

// Borrowed pointers to the dialog's items, null until make_dialog looks them up. Users test them
// before use.
struct Items {
    vtoggle *ksvec = nullptr, *region = nullptr, *arc = nullptr;
    vtextitem *name = nullptr;
    vbutton *select = nullptr, *ok = nullptr;
};

// The save-as dialog's object, kept by the dialog: its items and the name it will save under
// (owned; null when none).
struct AnnotSaveDialog : g_single_dialog<AnnotSaveDialog> {
    using g_single_dialog::g_single_dialog;
    ~AnnotSaveDialog() override { free(pending); }
    Items items;
    char *pending = nullptr;
};

// The items of the dialog; none before it is made.
const Items &dialog_items() {
    // Static because a reference to it is returned; with no dialog, callers read null items
    // instead of having to test for the dialog.
    static const Items none;
    const AnnotSaveDialog *sd = AnnotSaveDialog::the();
    return sd ? sd->items : none;
}

// Keeps a copy of the name, or null for none, and does nothing without a dialog. The copy is made
// before the old name is freed, so the pending name itself may be passed in.
void set_pending(const char *name) {
    AnnotSaveDialog *sd = AnnotSaveDialog::the();
    if (!sd)
        return;
    char *copy = name ? strdup(name) : nullptr;
    free(sd->pending);
    sd->pending = copy;
}

// The three choosers share one name field and one select button. The two not in use are detached
// before the third is tied, so that only one has the name field.
void untie_file(g_chsr_info *r) {
    if (r)
        r->name_item = nullptr;
}

void untie_coverage() {
    if (coverage_chooser) {
        coverage_chooser->text_item = nullptr;
        coverage_chooser->button = nullptr;
    }
}

// Changes only the text on screen; the pending name is set separately by set_pending.
void show_name(const char *name) {
    const Items &items = dialog_items();
    if (items.name)
        vtextitemSetText(items.name, name ? name : "");
}

// Sets each toggle explicitly, so exactly one is on when all three exist. A kind other than 1 or 2
// selects the vector toggle.
void select_mode(int kind) {
    const Items &items = dialog_items();
    vtoggle *on = kind == 1 ? items.region : kind == 2 ? items.arc : items.ksvec;
    for (vtoggle *t : {items.ksvec, items.region, items.arc})
        if (t)
            vtoggleSetValue(t, t == on ? 1 : 0);
}

// The workspace and coverage of a coverage name as one path, or the name as it is.
void show_coverage_name(const char *name) {
    char *workspace = nullptr, *cover = nullptr, *third = nullptr;
    if (name && *name && arcinfo_unpack_fspec(name, &workspace, &cover, &third) == 0 && workspace &&
        cover) {
        char *path = nullptr;
        KSM_build_filepath(&path, workspace, cover, nullptr);
        show_name(path ? path : name);
        free(path);
    } else {
        show_name(name);
    }
    // The three parts are freed on both branches; they are still null if nothing was unpacked.
    free(workspace);
    free(cover);
    free(third);
}

// Makes the vector chooser the one behind the name field and the select button. The other two are
// untied first, and the name goes both to the chooser and to the field. A null name empties the
// field.
void tie_vector(const char *name) {
    untie_file(header_chooser);
    untie_coverage();
    g_chsr_set_fn(vector_chooser, name);
    g_chsr_set_gui(vector_chooser, dialog_items().name, dialog_items().select);
    show_name(name);
}

void tie_header(const char *name) {
    untie_file(vector_chooser);
    untie_coverage();
    g_chsr_set_fn(header_chooser, name);
    g_chsr_set_gui(header_chooser, dialog_items().name, dialog_items().select);
    show_name(name);
}

// As for the file choosers, except that the field shows the joined path while the chooser gets the
// coverage name itself.
void tie_coverage(const char *name) {
    untie_file(vector_chooser);
    untie_file(header_chooser);
    g_arc_chsr_set_fn(coverage_chooser, name);
    g_arc_chsr_set_gui(coverage_chooser, dialog_items().name, dialog_items().select);
    show_coverage_name(name);
}

// Gives an empty string for a missing state or name, so callers can look at the first character
// without a null test.
const char *file_of(const AnnotDataStruct *s) {
    return s && s->file_name ? s->file_name : "";
}

vbool close_hook(vwindow *) {
    return 1;
}

// The selector is the command number given in make_dialog's table.
int command_handler(vcommand *c, vobject *) {
    return annot_save_dialog_command(vcommandGetSelector(c));
}

// Builds the dialog once, binds its commands and looks up its items by name. Nothing is shown yet;
// annot_save_dialog_open does that. False means that no dialog could be made.
bool make_dialog() {
    g_vdialogGetDefaultClass(); // the class that brings the dialog back where it stood last
    AnnotSaveDialog *sd =
        AnnotSaveDialog::adopt(g_dialog_plus("annot_save_dialog", __FILE__, __LINE__));
    if (!sd)
        return false;
    vdialog *dialog = sd->dialog;
    g_window_place(dialog, nullptr, 6, 6);
    g_set_icon(dialog, "Save As", 0);
    g_set_title_icon(dialog);
    vwindowSetTitle(dialog, "Map Composition Save As");
    // Static, as the command table holds the addresses of these entries.
    static vname names[6] = {
        vnameInternGlobal("annot_save_ok"),          vnameInternGlobal("annot_save_cancel"),
        vnameInternGlobal("annot_save_help"),        vnameInternGlobal("annot_save_mode_ksvec"),
        vnameInternGlobal("annot_save_mode_region"), vnameInternGlobal("annot_save_mode_arc")};
    // The second value of each row is the command number switched on in annot_save_dialog_command,
    // so both must change together: the sixth name, annot_save_mode_arc, arrives there as 5.
    static const g_command_entry table[] = {{&names[0], 0, 0}, {&names[1], 1, 0}, {&names[2], 2, 0},
                                            {&names[3], 3, 0}, {&names[4], 4, 0}, {&names[5], 5, 0},
                                            {nullptr, 0, 0}};
    g_create_dialog_command_space(dialog, table, &command_handler);
    vwindowSetCloseHook(dialog, &close_hook);
    Items &items = sd->items;
    items.ksvec = g_item_as<vtoggle>(dialog, "annot_save_mode_ksvec");
    items.region = g_item_as<vtoggle>(dialog, "annot_save_mode_region");
    items.arc = g_item_as<vtoggle>(dialog, "annot_save_mode_arc");
    items.name = g_item_as<vtextitem>(dialog, "annot_save_file_name");
    items.select = g_item_as<vbutton>(dialog, "annot_save_file_select");
    items.ok = g_item_as<vbutton>(dialog, "annot_save_ok");
    return true;
}

// Makes whichever choosers are missing. If one fails, those already made are kept and the next
// call tries only the rest.
bool make_choosers() {
    if (vector_chooser && header_chooser && coverage_chooser)
        return true;
    if (!vector_chooser)
        vector_chooser = g_chsr_create_info(15, "Save Map Composition File", nullptr,
                                            &annot_save_dialog_file_chosen, nullptr);
    if (!header_chooser)
        header_chooser = g_chsr_create_info(13, "Save Map Composition File", nullptr,
                                            &annot_save_dialog_file_chosen, nullptr);
    if (!coverage_chooser)
        coverage_chooser =
            g_arc_chsr_create_info(1, nullptr, &annot_save_dialog_coverage_chosen, nullptr);
    if (!vector_chooser || !header_chooser || !coverage_chooser) {
        g_pop_warning(nullptr, "Unable to open file chooser");
        return false;
    }
    // Reached only in the call that completes the set, so an extension picked later by the user is
    // not reset at each opening.
    g_chsr_set_current_extent(vector_chooser, ".ksv", "Vector Files ");
    g_chsr_set_current_extent(header_chooser, ".kss", "Dataset Headers ");
    return true;
}

} // namespace

vdialog *annot_save_dialog() {
    return AnnotSaveDialog::the_dialog();
}

// The string belongs to the dialog and is valid until the next set_pending or the end of the
// dialog.
const char *annot_save_dialog_pending_name() {
    const AnnotSaveDialog *sd = AnnotSaveDialog::the();
    return sd ? sd->pending : nullptr;
}

// Shows the dialog for the current annotation, with the mode and name taken from its kind and
// file. Dialog and choosers are made on first use; if either fails, nothing is opened.
void annot_save_dialog_open(int raise) {
    // Asked at the palette's command: the editor saves the current window's annotation.
    if (!app_current_window()) {
        g_pop_warning(nullptr, "Current window is not annotation destination");
        return;
    }
    AnnotDataStruct *s = annot_current();
    if (!s)
        return;
    if (!AnnotSaveDialog::the() && !make_dialog())
        return;
    if (!make_choosers())
        return;
    vdialog *dialog = AnnotSaveDialog::the_dialog();
    // An iconified dialog is brought back first, then opened and raised.
    if (vwindowIsIconified(dialog))
        vwindowUniconify(dialog);
    vdialogOpen(dialog);
    vwindowRaise(dialog);
    if (raise)
        vwindowRaise(dialog);
    // Kinds other than 1 and 2 are treated as vector here, matching the branches below.
    select_mode(s->kind == 1 || s->kind == 2 ? s->kind : 0);
    if (s->kind == 2) {
        tie_coverage(file_of(s));
        set_pending(file_of(s));
    } else if (s->kind == 1) {
        if (*file_of(s)) {
            tie_header(file_of(s));
        } else {
            // Regions not saved yet get a proposed header name derived from the algorithm, freed
            // once it has been shown.
            char *derived = annot_default_region_header(s->algorithm);
            tie_header(derived);
            free(derived);
        }
    } else {
        tie_vector(file_of(s));
    }
}

// Switches the three mode toggles and the OK button together. A dialog that is missing or closed
// is left as it is.
void annot_save_dialog_enable(int on) {
    vdialog *dialog = AnnotSaveDialog::the_dialog();
    if (!dialog || !vwindowIsOpen(dialog))
        return;
    const Items &items = dialog_items();
    for (vdialogItem *i :
         {static_cast<vdialogItem *>(items.ksvec), static_cast<vdialogItem *>(items.region),
          static_cast<vdialogItem *>(items.arc), static_cast<vdialogItem *>(items.ok)})
        g_item_set_enabled(i, on);
}

// Runs one command of the dialog: 0 OK, 1 cancel, 2 help, 3 to 5 the modes vector, region and
// coverage. The state is looked up at each command, since the current editor can change while the
// dialog is open, and it may be null.
int annot_save_dialog_command(int command) {
    AnnotDataStruct *s = annot_current();
    vdialog *dialog = AnnotSaveDialog::the_dialog();
    const Items &items = dialog_items();
    switch (command) {
    case 0: {
        // Mode 2 is what remains when neither the vector nor the region toggle is on.
        const int mode = items.ksvec && vtoggleGetValue(items.ksvec)     ? 0
                         : items.region && vtoggleGetValue(items.region) ? 1
                                                                         : 2;
        // The text in the field decides at OK, replacing a name pending from a chooser, so that
        // typed changes count.
        set_pending(items.name ? vtextitemGetText(items.name) : "");
        const char *pending = annot_save_dialog_pending_name();
        // An empty name leaves the dialog open for another try.
        if (!pending || !*pending) {
            g_pop_warning(dialog, "The save operation requires a valid filename.\nNo filename "
                                  "has been specified.");
            return 1;
        }
        // The mode goes along as the target kind. If it differs from the state's kind, say mode 1
        // for a state of kind 0, the save converts or uses the other writer.
        if (s)
            annot_save_check_name(s, mode, pending);
        if (dialog && vwindowIsOpen(dialog))
            vdialogClose(dialog);
        return 1;
    }
    case 1:
        if (dialog && vwindowIsOpen(dialog))
            vdialogClose(dialog);
        return 1;
    case 2:
        g_ksm_help(nullptr, "ANNOTATION");
        return 1;
    case 3:
        // The state's own file name is offered only in the mode of its own kind; in another mode
        // it would name a file of the wrong sort, so the field starts empty.
        if (s && s->kind == 0) {
            tie_vector(file_of(s));
            set_pending(file_of(s));
        } else {
            tie_vector(nullptr);
            set_pending(nullptr);
        }
        // Names left in the other two choosers are cleared, so that a later change of mode does
        // not bring them back.
        g_chsr_set_fn(header_chooser, nullptr);
        g_arc_chsr_set_fn(coverage_chooser, nullptr);
        return 1;
    case 4:
        g_chsr_set_fn(vector_chooser, nullptr);
        g_arc_chsr_set_fn(coverage_chooser, nullptr);
        if (s && s->kind == 1) {
            tie_header(file_of(s));
            set_pending(file_of(s));
        } else {
            // The derived name is only a proposal in the field, hence no pending name; OK reads it
            // from there.
            char *derived = annot_default_region_header(s ? s->algorithm : nullptr);
            tie_header(derived);
            free(derived);
            set_pending(nullptr);
        }
        return 1;
    case 5:
        g_chsr_set_fn(vector_chooser, nullptr);
        g_chsr_set_fn(header_chooser, nullptr);
        if (s && s->kind == 2) {
            tie_coverage(file_of(s));
            set_pending(file_of(s));
        } else {
            tie_coverage(nullptr);
            set_pending(nullptr);
        }
        return 1;
    default:
        return 1;
    }
}

// Choosing a file only records the name. Nothing is written before OK.
int annot_save_dialog_file_chosen(g_chsr_info *, const char *name, void *, int) {
    set_pending(name);
    return 1;
}

// Owns the name it is given: set_pending takes a copy, and the original is freed at the end
// whether or not there is an editor.
void annot_save_dialog_coverage_chosen(g_arc_chsr_info *record, char *name, void *) {
    set_pending(name);
    // The save options of the editor current at the choice (the one of the first opening may
    // be gone by now).
    if (AnnotDataStruct *s = annot_current(); s && record) {
        // The first option is the reverse of the chooser's flag: single_precision 0 stores 1, any
        // other value stores 0. The second is 1 when dbf is set.
        s->cover_save_options[0] = record->single_precision == 0 ? 1 : 0;
        s->cover_save_options[1] = record->dbf ? 1 : 0;
    }
    free(name);
}
