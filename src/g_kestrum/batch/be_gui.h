#pragma once
// The batch engine's windows on the GUI thread: the script editor that the Batch menu opens.

struct vobject;
struct vdialog;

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
// The child the stop button ends (-1: none).
void be_status_watch(int pid);
int be_status_watched();
// Counts off one kill the user asked for: true when there was one.
bool be_status_take_kill();
vdialog *be_status_dialog();
