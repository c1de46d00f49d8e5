#pragma once
// The engine's set-up dialog mode: the print window, the device set-up dialogs, the stereo
// settings and the colour preview, with the state they share. GUI thread only.

#include "colour_preview.h"
#include "engine.h"
#include "geometry.h"
#include "output_size.h"

#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct g_chsr_info;
struct g_colorchooser_info;

namespace ksmhe {

// What a test driver learns of the dialog; every member may be null.
struct DialogHooks {
    void (*started)() = nullptr;                  // the first window is open: run the steps
    void (*question)(const char *text) = nullptr; // a question is put to the user
    void (*child)(const std::vector<std::string> &argv) = nullptr; // a print child was started
};

// The dialog's state, one per process.
struct PrintDialog {
    Engine *e = nullptr;
    const DialogHooks *hooks = nullptr;
    vdialog *main = nullptr, *setup = nullptr, *setup_win32 = nullptr, *col = nullptr,
            *stereo = nullptr, *progress = nullptr;

    bool destination_given = false;            // -h, -p or -P on the command line
    double loaded_across = 0, loaded_down = 0; // the record's page size after the last load
    bool millimetres = false;
    OutputSizeState size;
    GammaState gamma;

    ksm_pid child = -1;
    int stop_count = 0;
    bool printing = false;
    bool print_menu = false;
    bool wired = false;     // the destination menu's place was tried: the fields may be refreshed
    std::string remembered; // the control file before a switch to native printing
    bool remembered_set = false;
    vimage *kept_image = nullptr;
    vimage *printer_image = nullptr; // misc_images' printer_image, loaded once
    bool printer_display = false;
    bool native_tried = false;
    std::string errors;   // the child's error lines
    int last_percent = 0; // of its last "COMPLETE:" line

    g_chsr_info *open_control = nullptr, *new_control = nullptr, *open_algorithm = nullptr;
    g_colorchooser_info *null_colour[2] = {nullptr, nullptr}; // setup_dialog, setup_dialog_win32
    vtimer *null_timer = nullptr, *gamma_timer = nullptr;

    // Pending set-up values and flags.
    bool pending_landscape = false, pending_one_cell = false, pending_single = false;
    double pending_width = 0;
    bool colour_guard = false;
    bool printer_setup_shown = false;
    bool ended = false; // the dialog ended its event loop
};
PrintDialog &dialog();

// The set-up dialog mode (-x, -S): returns when its event loop ends.
int setup_dialog(Engine &e, int kit_argc, char **kit_argv, const DialogHooks *hooks);

// The program: start-up, the print or the dialog, the end. Returns the exit code.
int engine_main(int argc, char **argv, const DialogHooks *hooks);

// Issues a command of a window's command space as its button or key would (progress_… from
// the progress window).
int issue_dialog_command(const char *name, vdialog *window);
// Ends the dialog as its cancel does.
void end_dialog();
// Ends the event loop.
void end_event_loop();

// --- the print window (print_window.cpp) ---------------------------------------------------
vdialogItem *item_of(vdialog *d, const char *name);
vtextitem *text_of(vdialog *d, const char *name);
void set_text(vdialog *d, const char *name, const std::string &text);
void enable_item(vdialog *d, const char *name, bool on);
void show_item(vdialog *d, const char *name, bool on);
bool toggle_value(vdialog *d, const char *name);
void set_toggle_value(vdialog *d, const char *name, bool on);
// The notice on a window (null: none); the driver is told of questions.
void ask(vwindow *parent, const char *text, void (*answer)(int, void *), void *data);

void printer_display(const char *name);
void control_file_display();
void apply_destination_kind(bool from_menu);
void select_printer();
void set_print_using(int entry);
void enable_main_items(bool on);
// The strip grid for the current settings: W and H into the size state. False on failure.
bool compute_strip_grid(double width, StripGrid *grid = nullptr);
void size_context_from_state();
void size_refresh();
void start_child_print();

// --- the device set-up dialogs (setup_dialogs.cpp) -----------------------------------------
// A control file's name made absolute in the hardcopy folder (an empty name stays empty).
std::string in_hardcopy_dir(const std::string &name);
int load_destination(bool from_setup_file);
void default_control_file();
void refresh_all_fields();
int collect_fields(bool quiet, bool save_check = false);
int checks_before_printing(bool quiet_algorithm, bool quiet_destination);
void wire_setup_items();
void open_setup_dialog();
void gamma_timer_fired(vtimer *);
void null_timer_fired(vtimer *);
void restart_null_timer();
int setup_command(vcommand *command, vobject *sender);
int setup_win32_command(vcommand *command, vobject *sender);
int stereo_command(vcommand *command, vobject *sender);
int col_command(vcommand *command, vobject *sender);
void one_cell_one_dot(bool second_form);
// The choosers' notifies: 1 when the name is taken.
int control_file_chosen(const char *name);
int control_file_saved_as(const char *name);
int algorithm_file_chosen(const char *name);
void setup_cancel();
// The printer set-up's cancel; closing its window always restores the printer set-up.
void win32_cancel(bool restore);
void printer_setup_from_button();
void fit_to_page_if_algorithm();

} // namespace ksmhe
