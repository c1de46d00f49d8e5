#pragma once
// The Map Composition Information dialog: the edited file and its kind, the pointer mode, the
// number of canvas items and of selected objects, and whether there are unsaved changes of the
// current annotation. One dialog for the program, made on first use. GUI thread only.
#include <string>

struct DestStruct;
struct vdialog;
struct vcommand;
struct vobject;

// Makes the dialog when needed, shows and fills it for the window; raise 1 also raises it.
void annot_info_open(DestStruct *window, int raise);
// Refills the dialog when there is a current state and the dialog is open and not iconified.
void annot_info_refresh();
// While the dialog is open: refills it (active) or empties its five texts.
void annot_info_set_active(int active);
void annot_info_close();
// The dialog's commands: 0 close, 1 help, 2 and 3 the modified toggles. 1 when handled.
int annot_info_command(vcommand *command, vobject *context);
// The dialog once made (null before).
vdialog *annot_info_dialog();

// The texts the dialog shows: the kind's name ("" for an unknown kind), the file text of kinds
// 0 to 2 (the name part of the file, of a coverage its cover; "Not yet saved" without one) and
// the pointer mode of a tool class.
const char *annot_info_kind_text(int kind);
std::string annot_info_file_text(int kind, const char *file_name);
std::string annot_info_mode_text(int tool_class);
