#pragma once
// importgui's parts and what its test probe reaches: the front end's state, the running of an
// import and the raw-raster set-up dialog. GUI thread only.
#include "command_line.h"
#include "front_end_kit/child_run.h"
#include "front_end_kit/dialog.h"
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct g_chsr_info;
struct g_arc_chsr_info;

namespace importgui {

struct FrontEnd : front_end_kit::WindowState {
    Settings settings;
    vdialog *setup = nullptr;
    g_chsr_info *input_chooser = nullptr;
    g_chsr_info *sensor_chooser = nullptr;
    std::string input_path, sensor_path;
    double arc_value = 0;
    bool setup_opened = false;
    SetupValues setup_values;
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
// The run of the import program (started, stopped, asked whether it runs or waits for an answer).
front_end_kit::ChildRun &import_run();
inline bool import_running() {
    return import_run().running();
}
void set_probe_hooks(const ProbeHooks *hooks);

// --- the raw-raster set-up dialog (setup_dialog.cpp) --------------------------------------------
void setup_prepare(); // after loading: the data type menu, the close hook
void setup_open();    // "setup"
void setup_ok();      // "ok_setup"
void setup_cancel();  // "cancel_setup"
// Enables or disables the main dialog's input items (the set-up dialog is open while disabled).
void main_inputs_enable(bool enable);

} // namespace importgui
