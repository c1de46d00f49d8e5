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
