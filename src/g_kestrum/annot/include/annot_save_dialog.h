#pragma once
// The annotation editor's save-as dialog ("annot_save_dialog"): the current annotation saved as a
// vector file, as the regions of a dataset header or as an ARC/INFO coverage. Three mode buttons
// choose the kind, a name field with a select button the target; OK hands kind and name to the
// editor's save (annot_save_check_name). One dialog for the program, made on first use and kept.
// GUI thread only.

struct g_chsr_info;
struct g_arc_chsr_info;
struct vdialog;

// Opens (or raises) the dialog for the current editor; a non-zero raise brings it to the front
// once more.
void annot_save_dialog_open(int raise);
// Enables (on non-zero) or disables the mode buttons and OK, while the dialog is open.
void annot_save_dialog_enable(int on);
// The commands: 0 OK, 1 Cancel, 2 Help, 3 vector file, 4 regions, 5 ARC/INFO coverage.
int annot_save_dialog_command(int command);
int annot_save_dialog_file_chosen(g_chsr_info *record, const char *name, void *data,
                                  int layer_only);
void annot_save_dialog_coverage_chosen(g_arc_chsr_info *record, char *name, void *data);

// For the checks: the dialog (null before first use) and the pending name (null when none).
vdialog *annot_save_dialog();
const char *annot_save_dialog_pending_name();
