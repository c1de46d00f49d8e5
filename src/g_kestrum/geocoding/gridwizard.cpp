// The gridding wizard's frame: building the dialog once, opening it from the menu, the page
// change with its checks between pages, the Back, Next/Finish, Save, Cancel and Help buttons,
// the save-before-exit question, saving the project file and closing.
#include "gridwizard.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/tooltip.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The single wizard state, handed out by reference through grid_wizard(). Closing the wizard
// empties its project parts, while the notebook class and the created flag stay for the next
// opening.
grid_wizard_state state;

// The wizard's object, kept by its dialog for the program's life: the notebook and its pages, the
// buttons, the project's save chooser, the gridding status window and the wizard's other dialogs.
struct GridWizard : g_single_dialog<GridWizard> {
    using g_single_dialog::g_single_dialog;
    vnotebook *notebook = nullptr;
    vnotebookPage *pages[5] = {};
    vbutton *save_button = nullptr, *back_button = nullptr, *next_button = nullptr,
            *cancel_button = nullptr, *help_button = nullptr;
    g_chsr_info *save_chooser = nullptr;
    vdialog *progress_window = nullptr;
    std::vector<vdialog *> secondary; // newest first
};

// Listed by notebook index, the number the page change compares: 0 is the start page, 1 the input
// page, 4 the page on which the Next button reads Finish.
const char *const kPageNames[5] = {"grid_start_page", "grid_input_page", "grid_output_bands_page",
                                   "grid_type_page", "grid_grid_page"};

void set_title_for_page(int page) {
    GridWizard *gw = GridWizard::the();
    char title[64];
    snprintf(title, sizeof title, "Gridding Wizard - Step %d of %d", page,
             vnotebookGetPageCount(gw->notebook));
    vwindowSetTitle(gw->dialog, title);
}

void save_button_shown(bool on) {
    GridWizard *gw = GridWizard::the();
    if (!gw->save_button)
        return;
    if (on) {
        vdialogItemEnable(gw->save_button);
        vdialogItemShow(gw->save_button);
    } else {
        vdialogItemHide(gw->save_button);
        vdialogItemDisable(gw->save_button);
    }
}

// The replaced set-page method: every change of the current page passes here.
void grid_notebook_set_page(vobject *obj, vobject *page_obj) {
    GridWizard *gw = GridWizard::the();
    auto *notebook = static_cast<vnotebook *>(obj);
    auto *page = static_cast<vnotebookPage *>(page_obj);
    // The method this override replaced, which does the real switch. Going through
    // vnotebookSetCurrentPage here instead would come straight back into this function.
    auto inherited = vclassSuper<vnotebookPageMethod>(state.notebook_class, vnotebookSET_PAGE);
    vnotebookPage *current = vnotebookGetCurrentPage(notebook);
    if (page == current) {
        inherited(obj, page_obj);
        return;
    }
    const int index = vcontainerGetItemIndex(notebook, page);
    const int current_index = vnotebookGetCurrentIndex(notebook);
    // The tab bar may already show the clicked page: it follows the notebook again until the
    // change completes.
    vnotebookReset(notebook);
    if (!current || index < 0) {
        g_pop_warning(gw->dialog, "%s",
                      "Gridding Wizard internal error: Could not determine next or previous page "
                      "in notebook.");
        return;
    }
    // On the heap because it travels on to other functions; grid_wizard_change_page deletes it
    // when done. From index 3 to 1 the direction is -1, from 1 to 3 it is 1, and a click on the
    // current page was handled above.
    auto *request = new grid_page_change;
    request->direction = index > current_index ? 1 : -1;
    request->target_index = index;
    request->notebook = notebook;
    request->target_page = page;
    // Leaving the start page goes through grid_intro_leave, which gets the request; from the other
    // pages the change goes straight to the checks.
    if (current_index == 0)
        grid_intro_leave(request);
    else
        grid_wizard_change_page(request);
}

void make_notebook_class() {
    if (state.notebook_class)
        return;
    state.notebook_class = vclassSpawn(vnotebookGetDefaultClass());
    if (!state.notebook_class) {
        g_pop_warning(nullptr, "%s",
                      "Could not create subclass of vnotebookClass for Gridding Wizard.");
        return;
    }
    vclassSetName(state.notebook_class, "grid_notebook");
    vclassSet(state.notebook_class, vnotebookSET_PAGE, &grid_notebook_set_page);
}

// n counts from 1. On page 2 a delta of 1 gives 3 and picks index 2; on page 1 a delta of -1 gives
// 0 and nothing moves.
void grid_wizard_step(int delta) {
    GridWizard *gw = GridWizard::the();
    const int n = vnotebookGetCurrentIndex(gw->notebook) + 1;
    const int count = vnotebookGetPageCount(gw->notebook);
    if (n + delta >= 1 && n + delta <= count)
        vnotebookSetCurrentPage(gw->notebook, vnotebookGetPageAt(gw->notebook, n + delta - 1));
    // n was read before the move, so arriving on page 5 from page 4 does not start the run; only a
    // step forward from page 5 itself, the Finish button, does.
    if (n == 5 && delta == 1)
        grid_run_start();
}

// Answer 1 saves first and closes once the file is written, by way of after_save; another answer
// closes directly, which drops the unsaved project.
void grid_wizard_save_answer(int answer, void *) {
    if (answer == 1)
        grid_wizard_save_project(1);
    else
        grid_wizard_close();
}

void cancel_pressed() {
    GridWizard *gw = GridWizard::the();
    if (grid_wizard_is_modified())
        g_getync(gw->dialog, "Do you wish to save the grid project file before exiting?",
                 &grid_wizard_save_answer, nullptr);
    else
        grid_wizard_close();
}

void grid_wizard_button_notify(vdialogItem *item, vevent *, int) {
    GridWizard *gw = GridWizard::the();
    if (item == gw->help_button) {
        if (g_ksm_help(nullptr, "GRID_WIZARD") != 0)
            g_pop_warning(gw->dialog, "%s", "Could not get help for gridding wizard.");
    } else if (item == gw->back_button) {
        grid_wizard_step(-1);
    } else if (item == gw->next_button) {
        grid_wizard_step(1);
    } else if (item == gw->cancel_button) {
        cancel_pressed();
    }
}

// Closing the window from its frame takes the same path as Cancel, save question included; the
// closing itself is left to grid_wizard_close.
vbool grid_wizard_close_hook(vwindow *) {
    cancel_pressed();
    return 0;
}

void grid_wizard_dialog_notify(vdialog *, vevent *ev) {
    GridWizard *gw = GridWizard::the();
    // This notify is installed before the notebook is looked up, hence the test for null. After a
    // resize only the pages at index 1 and 2 need refreshing.
    if (!ev || ev->type != veventRESIZE || !gw->notebook)
        return;
    const int page = vnotebookGetCurrentIndex(gw->notebook);
    if (page == 1)
        grid_sources_refresh(state.data_sources);
    else if (page == 2)
        grid_bands_refresh();
}

int grid_wizard_save_chosen(g_chsr_info *, const char *name, void *, int) {
    GridWizard *gw = GridWizard::the();
    if (!name)
        return 0;
    // Taken and cleared before the write, so that a failed write leaves no follow-up behind for a
    // later save.
    const int after = state.after_save;
    state.after_save = 0;
    if (ep_KSMProjectinfo(state.project, name) != 0) {
        g_pop_warning(gw->dialog, "%s", KSS_error_text());
        return 0;
    }
    safe_free(state.project_file);
    state.project_file = strsave(name);
    // Cleared before the follow-up, since grid_run_start asks its save question while the project
    // still counts as modified.
    state.modified = false;
    grid_intro_set_file_name(name);
    // 1 closes the wizard, 2 goes on with the gridding run, 0 just saves. The run is posted for
    // later rather than started inside the chooser's own callback.
    if (after == 1)
        grid_wizard_close();
    else if (after == 2)
        grid_run_start_later();
    return 1;
}

// 0 when the wizard is usable.
int grid_wizard_create() {
    ksm_point_extractor_get_extractor_list();
    // The flag is set at the very end, and the failing returns all come before the page
    // initialisers, so a failed attempt can be repeated without initialising the pages twice.
    if (state.created)
        return 0;
    if (ksm_point_extractor_load_symbols_for_all_extractors() != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return 1;
    }
    make_notebook_class();
    static const char *const kLoadFailed =
        "There was a problem loading the Grid Wizard dialog from resources.";
    grid_wizard_get_dialog();
    GridWizard *gw = GridWizard::the();
    if (!gw) {
        g_pop_warning(nullptr, "%s", kLoadFailed);
        return 1;
    }
    vwindowSetCloseHook(gw->dialog, &grid_wizard_close_hook);
    vdialogSetNotify(gw->dialog, &grid_wizard_dialog_notify);
    gw->notebook = g_item_as<vnotebook>(gw->dialog, "grid_wizard");
    if (!gw->notebook) {
        g_pop_warning(nullptr, "%s", kLoadFailed);
        return 1;
    }
    auto button = [gw](const char *name) {
        return dynamic_cast<vbutton *>(g_item_plus(gw->dialog, name, __FILE__, __LINE__));
    };
    gw->save_button = button("save");
    gw->back_button = button("back");
    gw->next_button = button("next");
    gw->cancel_button = button("cancel");
    gw->help_button = button("help");
    for (vbutton *b : {gw->help_button, gw->back_button, gw->next_button, gw->cancel_button})
        if (b)
            vdialogItemSetNotify(b, &grid_wizard_button_notify);
    gw->save_chooser =
        g_chsr_create_info(1, "Save grid project file", nullptr, &grid_wizard_save_chosen, nullptr);
    g_chsr_set_current_extent(gw->save_chooser, ".kgp", "Grid Project File ");
    g_chsr_set_gui(gw->save_chooser, nullptr, gw->save_button);
    g_chsr_set_modal(gw->save_chooser, 1);

    // The initialisers need the dialog to be adopted by now: grid_output_page_init, for one, looks
    // its items up in it and hands the status window and two more dialogs to the GridWizard
    // object.
    grid_intro_init();
    grid_sources_init();
    grid_bands_create();
    grid_type_init();
    grid_output_page_init();

    for (int i = 0; i < 5; ++i) {
        gw->pages[i] = g_item_as<vnotebookPage>(gw->dialog, kPageNames[i]);
        if (!gw->pages[i])
            g_pop_warning(gw->dialog, "Could not get page (%d) from notebook.", i);
    }
    if (gw->help_button)
        xtooltipInitTip(vnameInternGlobal("help"), vnameInternGlobal("Help"),
                        vnameInternGlobal("Help"), nullptr, nullptr, nullptr);
    g_set_icon(gw->dialog, "Gridding Wizard", 0);
    state.created = true;
    return 0;
}

} // namespace

grid_wizard_state &grid_wizard() {
    return state;
}

vimage *grid_wizard_picture(const char *name) {
    vresource *icons = g_dictionary_plus("standard_icons", __FILE__, __LINE__);
    const std::string full = std::string("Wizards/") + name;
    return icons ? g_icon_image(icons, full.c_str()) : nullptr;
}

// Makes the toggles of one container behave as radio buttons: the others are switched off, then
// this one on. Only direct items of the container are reached, not those of nested containers.
void grid_select_toggle(vtoggle *on) {
    if (!on)
        return;
    if (vcontainer *group = vdialogItemGetContainer(on))
        for (vdialogItem *i : group->items)
            if (auto *t = dynamic_cast<vtoggle *>(i); t && t != on)
                vtoggleSetValue(t, 0);
    vtoggleSetValue(on, 1);
}

// Any node of the list will do: given B in A-B-C it walks back to A, then frees A, B and C. The
// next pointer is read before its node is freed.
void grid_free_source_list(KSMProjectgridlayerinputinfo *list) {
    if (!list)
        return;
    while (list->prev)
        list = list->prev;
    while (list) {
        KSMProjectgridlayerinputinfo *next = list->next;
        ef_KSMProjectgridlayerinputinfo(list);
        list = next;
    }
}

void grid_wizard_cb(vobject *) {
    // -1 means no job. While one runs the wizard stays shut, because the end of the run still
    // reads the project that the wizard would work on.
    if (state.grid_job_pid != -1) {
        grid_progress_raise();
        g_pop_warning(grid_progress_window(), "%s", "Gridding wizard is busy creating a grid.");
        return;
    }
    GridWizard *gw = grid_wizard_create() == 0 ? GridWizard::the() : nullptr;
    if (!gw || !gw->notebook)
        return;
    if (!vwindowIsOpen(gw->dialog)) {
        vwindowBlock(gw->dialog);
        vnotebookReset(gw->notebook);
        vnotebookSetCurrentPage(gw->notebook, vnotebookGetPageAt(gw->notebook, 0));
        // Selecting page 0 when it is already current bypasses grid_wizard_change_page, so the
        // title and the buttons are put into their first-page state by hand here.
        grid_intro_apply_start_type();
        if (gw->next_button)
            vdialogItemSetTitle(gw->next_button, "Next >");
        vwindowSetTitle(gw->dialog, "Gridding Wizard - Step 1 of 5");
        save_button_shown(false);
        g_item_set_enabled(gw->back_button, false);
        vwindowUnblock(gw->dialog);
    }
    if (vwindowIsIconified(gw->dialog))
        vwindowUniconify(gw->dialog);
    vwindowOpen(gw->dialog);
    g_set_title_icon(gw->dialog);
    vwindowRaise(gw->dialog);
}

int grid_is_running() {
    return state.grid_job_pid > 0;
}

// Loads and adopts the dialog on the first call and returns that same one later, whereas
// grid_wizard_dialog does not load it and may give null.
vdialog *grid_wizard_get_dialog() {
    if (!GridWizard::the_dialog())
        GridWizard::adopt(g_dialog_plus("grid_wizard_dialog", __FILE__, __LINE__));
    return GridWizard::the_dialog();
}

vdialog *grid_wizard_dialog() {
    return GridWizard::the_dialog();
}

vnotebook *grid_wizard_notebook() {
    GridWizard *gw = GridWizard::the();
    return gw ? gw->notebook : nullptr;
}

void grid_wizard_set_modified(bool modified) {
    state.modified = modified;
}

// More than a query: without a project or grid there is nothing to save, so the flag is cleared as
// well.
bool grid_wizard_is_modified() {
    if (!state.project || !state.grid) {
        state.modified = false;
        return false;
    }
    return state.modified;
}

void grid_wizard_show_window(vwindow *window) {
    if (!window)
        return;
    if (vdialog *wizard = GridWizard::the_dialog())
        vwindowPlace(window, wizard, vrectPLACE_CENTER, vrectPLACE_CENTER);
    if (auto *d = dynamic_cast<vdialog *>(window))
        g_vdialog_update_size(d, vwindowGetRect(window));
    if (vwindowIsIconified(window))
        vwindowUniconify(window);
    vwindowOpen(window);
    g_set_title_icon(window);
    vwindowRaise(window);
}

// after_save must be set before the chooser opens, as grid_wizard_save_chosen picks it up from the
// state.
void grid_wizard_save_project(int after_save) {
    GridWizard *gw = GridWizard::the();
    state.after_save = after_save;
    if (gw)
        g_chsr_open(gw->save_chooser);
}

// state.grid is only nulled along with its project, while the list of data sources is freed
// separately. The project's file name stays in the state after closing.
void grid_wizard_close() {
    if (state.project_file && *state.project_file)
        g_save_string_pref("grid_project_filename", state.project_file);
    ef_KSMProjectinfo(state.project);
    state.project = nullptr;
    state.grid = nullptr;
    grid_free_source_list(state.data_sources);
    state.data_sources = nullptr;
    state.modified = false;
    if (vdialog *wizard = GridWizard::the_dialog())
        vwindowClose(wizard);
}

void grid_wizard_set_save_name(const char *name) {
    if (GridWizard *gw = GridWizard::the())
        g_chsr_set_fn(gw->save_chooser, name);
}

void grid_wizard_change_page(grid_page_change *request) {
    GridWizard *gw = GridWizard::the();
    if (!request || !gw) {
        delete request;
        return;
    }
    const int target = request->target_index;
    g_item_set_enabled(gw->back_button, target != 0);
    bool checked = true;
    // A failed source check turns the change towards the input page: a click from there on the
    // last tab then ends on index 1, with the title "Step 2 of 5".
    if (target >= 2 && grid_sources_check() != 0) {
        checked = false;
        request->target_page = vnotebookGetPageAt(request->notebook, 1);
    }
    if (checked) {
        if (gw->next_button)
            vdialogItemSetTitle(gw->next_button, target == 4 ? "Finish" : "Next >");
        save_button_shown(target >= 2);
        // The enter steps add up: going to index 4 runs the bands, type and output steps in that
        // order, so pages skipped by a click on a later tab are still prepared.
        if (target == 1)
            grid_sources_enter();
        if (target >= 2)
            grid_bands_enter(request->direction);
        if (target >= 3)
            grid_type_enter();
        if (target == 4)
            grid_output_page_enter();
    }
    auto inherited = vclassSuper<vnotebookPageMethod>(state.notebook_class, vnotebookSET_PAGE);
    inherited(request->notebook, request->target_page);
    // Read back from the notebook, as the page reached may not be the one asked for.
    set_title_for_page(vnotebookGetCurrentIndex(request->notebook) + 1);
    delete request;
}

void grid_wizard_add_secondary(vdialog *dialog) {
    GridWizard *gw = GridWizard::the();
    if (dialog && gw)
        gw->secondary.insert(gw->secondary.begin(), dialog);
}

const std::vector<vdialog *> &grid_wizard_secondary_dialogs() {
    static const std::vector<vdialog *> none;
    GridWizard *gw = GridWizard::the();
    return gw ? gw->secondary : none;
}

vdialog *grid_progress_window() {
    GridWizard *gw = GridWizard::the();
    return gw ? gw->progress_window : nullptr;
}

void grid_wizard_set_progress_window(vdialog *window) {
    if (GridWizard *gw = GridWizard::the())
        gw->progress_window = window;
}

void grid_progress_raise() {
    vdialog *progress = grid_progress_window();
    if (!progress)
        return;
    if (vwindowIsIconified(progress))
        vwindowUniconify(progress);
    vwindowRaise(progress);
    grid_wizard_show_window(progress);
}
