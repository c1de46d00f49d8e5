#pragma once
// exportgui's parts and what its test probe reaches: the front end's state and the running of an
// export. GUI thread only, except kill_request_handler.
#include "command_line.h"
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct g_chsr_info;
struct g_arc_chsr_info;

namespace exportgui {

struct FrontEnd {
    Settings settings;
    bool installed = true;
    vdialog *main = nullptr;
    vdialog *progress = nullptr;
    g_chsr_info *dataset_chooser = nullptr;
    g_chsr_info *output_chooser = nullptr;
    g_arc_chsr_info *arc_chooser = nullptr;
    std::string dataset_path, output_path;
    bool single_precision = false; // the ARC/INFO chooser's precision
    bool overwrite = false;        // the user agreed to overwrite the output; used by one start
    std::vector<std::string> arguments; // of the last start
    bool quitting = false;              // the program is ending its event loop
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
void start_export(const std::vector<std::string> &arguments, bool table_of_contents);
// Ends the running export, if any, and returns to idle.
void stop_export();
bool export_running();
bool export_question_open();
// The kill-request watcher's handler (any thread): the action runs in the GUI thread.
void kill_request_handler(int number);
void announce_question(const char *text);
void set_probe_hooks(const ProbeHooks *hooks);

} // namespace exportgui
