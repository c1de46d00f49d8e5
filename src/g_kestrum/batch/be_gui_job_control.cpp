// The job control window "Batch Engine Job Control": one row per spooled or running batch job
// with its script's file name and state; the selected job can be cancelled and a new script run.
#include "batch.h"
#include "be_gui.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vevent.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vwindow.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kDialog = "Batch Engine Job Control";

// The job control window's object: the dialog keeps it.
struct JobControlDialog : g_single_dialog<JobControlDialog> {
    using g_single_dialog::g_single_dialog;
};
vdialog *control_dialog() {
    return JobControlDialog::the_dialog();
}
std::vector<int> row_jobs; // the job of each row
int selected_row = -1;
g_chsr_info *run_chooser = nullptr;

enum { kRun = 1, kCancel, kClose, kHelp };

vlistview *job_list() {
    return control_dialog() ? dynamic_cast<vlistview *>(g_item_recurse_plus(
                                  control_dialog(), "be_jobs_list", __FILE__, __LINE__))
                            : nullptr;
}

const char *state_text(int state) {
    switch (state) {
    case 0:
        return "Running";
    case 1:
        return "Spooled";
    default:
        return "Suspended";
    }
}

void fill_rows() {
    vlistview *list = job_list();
    if (!list)
        return;
    const std::vector<BeJobRow> rows = be_spool_rows();
    vlistviewSetDimensions(list, static_cast<int>(rows.size()), 2);
    vlistviewSetColumnWidth(list, 0, 200);
    row_jobs.clear();
    for (size_t i = 0; i < rows.size(); i++) {
        char *file = KSM_get_filename(rows[i].file.c_str());
        vlistviewSetCellText(list, int(i), 0, file ? file : rows[i].file.c_str());
        safe_free(file);
        vlistviewSetCellText(list, int(i), 1, state_text(rows[i].state));
        row_jobs.push_back(rows[i].job);
    }
    vlistviewClearSelection(list);
    selected_row = rows.empty() ? -1 : int(rows.size()) - 1;
    if (selected_row >= 0)
        vlistviewSelectRow(list, selected_row, 1);
}

int run_chosen(g_chsr_info *, const char *name, void *, int) {
    if (name && strstr(name, ".ksb")) {
        char *argv[] = {const_cast<char *>(name), nullptr};
        be_run_batch_script(1, argv, nullptr, nullptr);
    }
    return 1;
}

void open_run_chooser() {
    if (!run_chooser) {
        char *batch_dir = nullptr;
        if (char *k = KSM_get_kestrum_dir()) {
            KSM_build_filepath(&batch_dir, k, "batch", nullptr);
            safe_free(k);
        }
        run_chooser = g_chsr_create_info(0, "Run a batch script", nullptr, &run_chosen, nullptr);
        if (run_chooser) {
            g_chsr_set_current_extent(run_chooser, ".ksb", "Batch Scripts ");
            if (batch_dir) {
                safe_free(run_chooser->start_directories);
                run_chooser->start_directories = strsave(batch_dir);
            }
        }
        safe_free(batch_dir);
        if (!run_chooser)
            return;
    }
    g_chsr_set_parent(run_chooser, control_dialog());
    g_chsr_open(run_chooser);
}

int control_command(vcommand *cmd, vobject *) {
    switch (vcommandGetSelector(cmd)) {
    case kRun:
        open_run_chooser();
        return 1;
    case kCancel: {
        vlistview *list = job_list();
        const int row = list ? vlistviewGetSelectedRow(list) : -1;
        if (row >= 0 && row < int(row_jobs.size()))
            be_spool_cancel(row_jobs[size_t(row)]);
        return 1;
    }
    case kClose:
        if (control_dialog())
            vdialogClose(control_dialog());
        return 1;
    case kHelp:
        if (g_ksm_help(nullptr, "BE_CONTROL") != 0)
            g_pop_warning(control_dialog(), "%s", "No Help Available");
        return 1;
    default:
        return 0;
    }
}

const g_command_entry *control_table() {
    static vname run = vnameInternGlobal("be_jobs_run"),
                 cancel = vnameInternGlobal("be_jobs_cancel"),
                 close = vnameInternGlobal("be_jobs_close"),
                 help = vnameInternGlobal("be_jobs_help");
    static const g_command_entry table[] = {{&run, kRun, 0},
                                            {&cancel, kCancel, 0},
                                            {&close, kClose, 0},
                                            {&help, kHelp, 0},
                                            {nullptr, 0, 0}};
    return table;
}

bool load_control() {
    if (control_dialog())
        return true;
    vdialog *d = g_dialog_plus(kDialog, __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "Could not find \"%s\" dialog", kDialog);
        return false;
    }
    g_set_icon(d, "Batch", 0);
    g_create_dialog_command_space(d, control_table(), &control_command);
    JobControlDialog::adopt(d);
    if (vlistview *list = job_list())
        vlistviewSetSelectMode(list, vlistviewSELECT_SINGLE);
    return true;
}

void open_control() {
    if (!load_control())
        return;
    fill_rows();
    vdialogOpen(control_dialog());
    vwindowRaise(control_dialog());
}

// The open batch dialogs (the input dialog, the editor, the wizards), brought to the front
// before the job control window opens over them: the dialog a running job waits on stays in
// sight, just below the list that shows the job.
void raise_batch_dialogs() {
    for (vdialog *d : {be_input_dialog(), be_editor_dialog()})
        if (d && vwindowIsOpen(d))
            vwindowRaise(d);
    be_wizards_raise();
}

void refresh_on_gui(void *) {
    const bool several = be_spool_rows().size() > 1;
    if (several && (!control_dialog() || !vwindowIsOpen(control_dialog()))) {
        raise_batch_dialogs();
        open_control();
        return;
    }
    if (control_dialog())
        fill_rows();
}

} // namespace

vdialog *be_job_control_dialog() {
    return control_dialog();
}

void batch_job_cb(vobject *) {
    open_control();
}

void be_job_control_refresh() {
    if (!veventIsGuiThread()) {
        g_send_data(nullptr, 1, &refresh_on_gui);
        return;
    }
    vevent *ev = veventCreateClient();
    veventSetHandler(ev, [](vevent *) {
        refresh_on_gui(nullptr);
        return 1;
    });
    veventPost(ev);
}
