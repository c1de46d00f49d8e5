#pragma once
// The batch engine's windows on the GUI thread: the script editor that the Batch menu opens, the
// output window, the input dialog, the job control and status windows and the command relay.

#include "be_requests.h"

#include <string>
#include <vector>

struct vobject;
struct vdialog;

// Once, before any script starts: script output and reports go to the output window, and the
// GUI side takes the batch requests.
void be_gui_setup();
// Carries out one request of the parser thread (GUI thread).
void be_gui_request_handler(const BeRequestPtr &request);
// The output window (null until a script printed) and its text.
vdialog *be_output_dialog();
std::string be_output_window_text();
// The input dialog, its item count, an answer typed into its n-th item (from 1: a text, or
// "on"/"off" for a toggle), and its OK (true) or Cancel while a script waits for it.
vdialog *be_input_dialog();
int be_ask_item_count();
bool be_ask_set(int n, const char *text);
// The file chooser type of its n-th item (-1: none).
int be_ask_item_chooser(int n);
bool be_ask_answer(bool ok);
// Its n-th item as its chooser would leave it after choosing the path (a band list for a band
// chooser), and what the n-th item shows (be_item_entries).
bool be_ask_choose(int n, const char *path);
std::string be_ask_item_entries(int n);

// Wizards (GUI thread): their requests, closing them all (a waiting WIZARD END is answered as
// cancelled), the current wizard's window, its page's containers as "container <name> <x> <y>
// <w> <h>" lines, pressing its action button of a label, typing into its n-th item (from 1, as
// be_ask_set) and whether a WIZARD END waits for the page.
void be_wizard_request(const BeRequestPtr &request);
void be_wizards_close();
// Brings every open wizard window to the front.
void be_wizards_raise();
vdialog *be_wizard_window();
std::vector<std::string> be_wizard_layout_lines();
bool be_wizard_press(const char *label);
bool be_wizard_set(int n, const char *text);
bool be_wizard_waiting();

// The editor for a waiting EDIT statement: false when it cannot be opened. It answers 0 after a
// save and 1 when it closes without one; closing the batch windows answers 1.
bool be_editor_open_waiting(const char *file, const BeRequestPtr &request);
void be_editor_close_waiting();
// SYSTEM ... STATUS: starts the command with its output in the status window and answers the
// request when it has ended.
void be_relay_start(const BeRequestPtr &request);

// The Batch menu's editor entry: loads the editor once and opens it.
void batch_gui_cb(vobject *sender);
// The editor over a script file (null: a new script), opened and raised.
void be_editor_open(const char *file);
// The editor window, null until it is loaded.
vdialog *be_editor_dialog();

// The Batch menu's job control entry: opens "Batch Engine Job Control".
void batch_job_cb(vobject *sender);
// Refreshes the job control window from any thread: on the GUI thread it opens when more than
// one job exists, shows one row per job and selects the last.
void be_job_control_refresh();
// The job control window, null until it is loaded.
vdialog *be_job_control_dialog();

// The batch status window "Kestrum Batch Status": a gauge, a text log and a stop button that
// ends the watched child. GUI thread; the batch thread reaches it through posted requests.
void be_status_open();
void be_status_append(const char *text);
void be_status_set_title(const char *title);
void be_status_set_gauge(double percent); // rounded to an integer
void be_status_set_message(const char *text);
void be_status_close();
// The child the stop button ends (-1: none).
void be_status_watch(int pid);
int be_status_watched();
// Counts off one kill the user asked for: true when there was one.
bool be_status_take_kill();
vdialog *be_status_dialog();
