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
