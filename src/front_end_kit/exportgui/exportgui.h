#pragma once
// exportgui's parts and what its test probe reaches: the front end's state and the running of an
// export. GUI thread only.
#include "command_line.h"
#include "front_end_kit/child_run.h"
#include "front_end_kit/dialog.h"
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct g_chsr_info;
struct g_arc_chsr_info;

namespace exportgui {

struct FrontEnd : front_end_kit::WindowState {
    Settings settings;
    g_chsr_info *dataset_chooser = nullptr;
    std::string dataset_path;
    bool single_precision = false; // the ARC/INFO chooser's precision
    bool quitting = false;         // the program is ending its event loop
};
FrontEnd &front_end();

// What the test probe is told of and may do.
struct ProbeHooks {
    void (*started)() = nullptr;                  // the main dialog is open: run the steps
    void (*question)(const char *text) = nullptr; // a question is put to the user
    void (*child)(const std::vector<std::string> &argv) = nullptr; // a child was started
};
// The program: start-up, the event loop and the end. Returns the exit status.
int exportgui_main(int argc, char **argv, const ProbeHooks *probe);
// Stops the export, closes the dialog and ends the event loop.
void quit();
// Issues a command of the command space as its button or key would.
int issue_command(const char *name);
vdialogItem *find_item(const char *name);

// --- the export run (export_run.cpp) --------------------------------------------------------
// The run of the export program (stopped, asked whether it runs or waits for an answer).
front_end_kit::ChildRun &export_run();
// Starts it with the argument list (written to standard error first with -g).
void start_export(const std::vector<std::string> &arguments, bool table_of_contents);
inline bool export_running() {
    return export_run().running();
}
inline void stop_export() {
    export_run().stop();
}
void set_probe_hooks(const ProbeHooks *hooks);

} // namespace exportgui
