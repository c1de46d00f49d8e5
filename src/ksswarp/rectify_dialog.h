#pragma once
// ksswarp's dialog mode: the Rectify dialog, its setup dialog and status window, which set up a
// rectification in the run state and run each one as a child of this same program. GUI thread
// only, except dialog_child_pid. What the test probe reaches is declared here.

#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct g_chsr_info;

namespace ksswarp {

struct WarpRun;

struct RectifyDialog {
    WarpRun *run = nullptr;
    std::string program; // the name the dialog was started with: the child's first word
    vdialog *main = nullptr;
    vdialog *setup = nullptr;
    vdialog *extents = nullptr;
    vdialog *status = nullptr;
    g_chsr_info *input_chooser = nullptr;
    g_chsr_info *output_chooser = nullptr;
    bool has_control_points = false;
    bool setup_placed = false;
    bool overwrite_confirmed = false;
    int stop_count = 0;
    int last_percent = 0;
    std::vector<std::string> last_words; // the child's command line of the last start
};
RectifyDialog &rectify_dialog_state();

// What the test probe is told of.
struct DialogProbeHooks {
    void (*started)() = nullptr;                  // the main dialog is open: run the steps
    void (*question)(const char *text) = nullptr; // a yes/no question is put to the user
    void (*log)(const char *text) = nullptr;      // a text appended to the status window
    void (*gauge)(int percent) = nullptr;         // the status window's gauge is set
};
void set_dialog_probe_hooks(const DialogProbeHooks *hooks);

// The dialog: start-up, the event loop and the end; the exit status (0).
int rectify_dialog(WarpRun &run, const char *program, int kit_argc, char **kit_argv);
// Issues a command of the command space as the named window's button would.
int issue_dialog_command(const char *name, vdialog *sender);
// An item of the main, the setup or the extents dialog by name.
vdialogItem *dialog_item(const char *name);
// The type-dependent items of the setup dialog, in table order, and the headings of the extents
// dialog.
const std::vector<const char *> &type_dependent_items();
const std::vector<const char *> &extents_headings();
// The words of the child's command line for the dialog's choices (the program's name first);
// empty after a refusal, whose notice has been shown.
std::vector<std::string> dialog_command_line(RectifyDialog &d);
// A byte count with commas between groups of three digits ("1,234,567").
std::string grouped_digits(unsigned long long value);

// The process of the running child (-1: none): read by the kill-request handler.
int dialog_child_pid();
// Appends a message of the run, and a line feed, to the notice over the main dialog; false when
// there is no dialog (before it exists and after it has closed).
bool append_to_dialog_notice(const char *text);

} // namespace ksswarp
