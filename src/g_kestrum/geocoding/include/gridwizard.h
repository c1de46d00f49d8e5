#pragma once
// The gridding wizard: five pages over one gridding project (a KSMProjectinfo with one grid, its
// output bands and their data sources). The frame (gridwizard.cpp) owns the one state record
// and the page change; each page's file offers the hooks the frame calls. GUI thread only,
// except grid_kill_job, which the kill-request watcher may call.

#include <vector>

struct KSMProjectinfo;
struct KSMProjectgridinfo;
struct KSMProjectgridlayerinputinfo;
struct vclass;
struct vdialog;
struct vdialogItem;
struct vnotebook;
struct vnotebookPage;
struct vwindow;
struct vobject;
struct vevent;

// The wizard's project and run; its dialog's object holds its items (grid_wizard_dialog and the
// operations below reach them).
struct grid_wizard_state {
    vclass *notebook_class = nullptr;
    KSMProjectinfo *project = nullptr;                    // owned
    KSMProjectgridinfo *grid = nullptr;                   // the project's first grid
    KSMProjectgridlayerinputinfo *data_sources = nullptr; // owned list of copies
    char *project_file = nullptr;                         // owned
    bool created = false;
    bool modified = false;
    int after_save = 0; // 0 nothing, 1 close, 2 start the run
    bool sources_unchecked = true;
    int grid_job_pid = -1;
};

// A page change under way: made for each change to another page, released when it completes.
struct grid_page_change {
    int direction = 1;
    int target_index = 0;
    vnotebook *notebook = nullptr;
    vnotebookPage *target_page = nullptr;
};

grid_wizard_state &grid_wizard();

// Offered to the rest of the program.
void grid_wizard_cb(vobject *item);
int grid_is_running();
void grid_kill_job();

// The frame, for the pages.
// The wizard's dialog, made when missing (null when it cannot be made).
vdialog *grid_wizard_get_dialog();
// The wizard's dialog once made, else null.
vdialog *grid_wizard_dialog();
vnotebook *grid_wizard_notebook();
void grid_wizard_set_modified(bool modified);
bool grid_wizard_is_modified();
void grid_wizard_show_window(vwindow *window);
void grid_wizard_save_project(int after_save);
void grid_wizard_close();
void grid_wizard_set_save_name(const char *name);
void grid_wizard_change_page(grid_page_change *request);
// The gridding status window (null before the output page has made it).
vdialog *grid_progress_window();
void grid_wizard_set_progress_window(vdialog *window);
// The wizard's secondary dialogs, in the order they were made (for tests that reach their
// items before the wizard's).
void grid_wizard_add_secondary(vdialog *dialog);
const std::vector<vdialog *> &grid_wizard_secondary_dialogs();
void grid_progress_raise();
// The wizard's picture "standard_icons/Wizards/<name>", or null (held for the program's life).
struct vimage;
vimage *grid_wizard_picture(const char *name);
// Switches the toggle on and the other toggles of its group off, without a notify.
struct vtoggle;
void grid_select_toggle(vtoggle *on);
// Frees a whole list of data sources from any of its elements.
void grid_free_source_list(KSMProjectgridlayerinputinfo *list);

// Page 1: the project.
void grid_intro_init();
void grid_intro_apply_start_type();
int grid_intro_load_project(const char *name);
void grid_intro_set_file_name(const char *name);
void grid_intro_leave(grid_page_change *request);

// Page 2: data sources.
void grid_sources_init();
void grid_sources_enter();
int grid_sources_check();
void grid_sources_refresh(KSMProjectgridlayerinputinfo *handle);
// Opens the selected source's extractor dialog (Options, or a double click).
void grid_sources_edit_selected();

// Page 3: output bands.
void grid_bands_create();
void grid_bands_enter(int direction);
void grid_bands_refresh();
void grid_bands_reset_mode();

// Page 4: grid type.
void grid_type_init();
void grid_type_enter();

// Page 5: output, its dialogs and the run.
void grid_output_page_init();
void grid_output_page_enter();
// Recomputes and shows the output's size; 1 (the reason in the library error state) on failure.
int grid_output_update_size();
// A new copy of the effective output coordinate space (the grid's, else its first data
// source's, else the default RAW space); the caller frees it.
struct CoordSpace;
void grid_output_cspace(CoordSpace **space);
int grid_cellsize_digits();
void grid_output_button_notify(vdialogItem *item, vevent *event, int code);
void grid_cspace_dialog_create();
void grid_extents_dialog_create();
void grid_run_stop_notify(vdialogItem *item, vevent *event, int code);
void grid_run_display_result();
void grid_run_start();
// The same from the event loop, once the current notice or chooser is done.
void grid_run_start_later();
// The temporary project copy of the run under way, or null.
const char *grid_run_temp_project();
