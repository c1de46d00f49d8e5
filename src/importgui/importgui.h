#pragma once
// importgui's parts and what its test probe reaches: the front end's state, the running of an
// import and the raw-raster set-up dialog. GUI thread only, except kill_request_handler.
#include "command_line.h"
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct g_chsr_info;
struct g_arc_chsr_info;

namespace importgui {

struct FrontEnd {
    Settings settings;
    bool installed = true;
    vdialog *main = nullptr;
    vdialog *setup = nullptr;
    vdialog *progress = nullptr;
    g_chsr_info *input_chooser = nullptr;
    g_chsr_info *output_chooser = nullptr;
    g_chsr_info *sensor_chooser = nullptr;
    g_arc_chsr_info *arc_chooser = nullptr;
    std::string input_path, output_path, sensor_path;
    double arc_value = 0;
    bool overwrite = false; // the user agreed to overwrite the output; used by one start
    bool setup_opened = false;
    SetupValues setup_values;
    std::vector<std::string> arguments; // of the last start
};
FrontEnd &front_end();

// What the test probe is told of and may do.
struct ProbeHooks {
    void (*started)() = nullptr;                  // the main dialog is open: run the steps
    void (*question)(const char *text) = nullptr; // a question is put to the user
};
// The program: start-up, the event loop and the end. Returns the exit status.
int importgui_main(int argc, char **argv, const ProbeHooks *probe);
// Issues a command of the command space as its button or key would.
int issue_command(const char *name);
// A text item of the main or the set-up dialog by name.
vdialogItem *find_item(const char *name);

// --- the import run (import_run.cpp) --------------------------------------------------------
void start_import(const std::vector<std::string> &arguments, bool table_of_contents);
// Ends the running import, if any, and returns to idle.
void stop_import();
bool import_running();
// A question of the import is waiting for the user's answer.
bool import_question_open();
// The kill-request watcher's handler (any thread): the action runs in the GUI thread.
void kill_request_handler(int number);
void announce_question(const char *text);
void set_probe_hooks(const ProbeHooks *hooks);

// --- the raw-raster set-up dialog (setup_dialog.cpp) --------------------------------------------
void setup_prepare(); // after loading: the data type menu, the close hook
void setup_open();    // "setup"
void setup_ok();      // "ok_setup"
void setup_cancel();  // "cancel_setup"
// Enables or disables the main dialog's input items (the set-up dialog is open while disabled).
void main_inputs_enable(bool enable);

} // namespace importgui
