#pragma once
// The GCP editor's entry points that the wizard and its pages call.
#include "geocode.h"

struct CoordSpace;
struct g_chsr_info;
struct vevent;
struct vobject;

// Notify of the "Load GCPs from text (.gcp) file" chooser: appends the file's points. A file of
// a megabyte or more is read by a worker and its points are appended once it is done, the
// window answering meanwhile.
int gcp_file_read(g_chsr_info *chooser, const char *path);
// The number of reads by a worker that have not yet handed back their points.
int gcp_file_reads_pending();
// Notify of the "Save GCPs to a text (.gcp) file" chooser: asks before overwriting.
int gcp_file_save(g_chsr_info *chooser, const char *path);
// Writes the file on a yes answer; always frees the path copy (a strsave'd string).
void gcp_file_write(int answer, void *path);
// Closes the editor with the wizard.
void gcp_edit_close();

// Provided by the lists and windows of the editor.
void gcp_register_classes();
void gcp_edit_build();
void gcp_list_refresh();
void gcp_close_windows(bool uncorrected_too);
void gcp_window_info_free_all();
// The change listener of the editor's windows.
void gcp_change_notify(int flag, void *data);
// Opens the UNCORRECTED and CORRECTED GCP windows that are not open yet.
void gcp_open_windows(bool uncorrected, bool corrected);
// Repaints every live window that shows GCP marks.
void gcp_expose_windows();
// The editor's commands (1 when handled) and their installation as the wizard's command space.
int gcp_command(int command, vobject *sender);
void gcp_install_commands(vdialog *dialog);
// The answer to "Delete all GCPs ?".
void gcp_delete_all_answer(int yes, void *data);
// The closed-state step of the menu entry.
void gcp_edit_prepare();
// The choosers of the GCP edit page's load and save commands.
void geocode_gcp_load_points();
void geocode_gcp_save_points();
// The change buttons of the CORRECTED space (GCP setup page) and of the given exterior
// orientation's space: open the output coordinate space dialog.
void geocode_change_cspace_notify(vdialogItem *item, vevent *event, int code);
// The output coordinate space dialog once it was first opened, else null.
vdialog *geocode_cspace_dialog();
// The CORRECTED algorithm: 1 when the algorithm or dataset at the path was loaded and taken,
// 0 when refused (after a notice). The chooser is not read.
int gcp_load_corrected_alg(g_chsr_info *chooser, const char *path);
// True, after a notice, when the algorithm uses the dataset (images among the sources only).
bool gcp_dataset_in_alg(const Algorithm *algorithm, const char *dataset);
// At most one information notice about the UNCORRECTED and CORRECTED coordinate spaces.
void gcp_projection_advice();
// Replace the projection or datum of the GCPs' space and show it on the GCP setup page; 1.
int gcp_set_corrected_projection(g_chsr_info *chooser, const char *name);
int gcp_set_corrected_datum(g_chsr_info *chooser, const char *name);
// The GCP setup page's labels of the CORRECTED space (null before the page is built).
vdialogItem *geocode_get_gcp_setup_proj_text();
vdialogItem *geocode_get_gcp_setup_datum_text();
// Shows a space's datum, projection and type in the GCP setup page's labels.
void geocode_show_gcp_space(const CoordSpace &space);
vdialogItem *geocode_get_gcp_setup_cspace_text();
// The in-place editors of the GCP and fiducial lists.
void gcp_cell_edit_start();
void gcp_cell_edit_end();
void fp_cell_edit_start();
void fp_cell_edit_end();
