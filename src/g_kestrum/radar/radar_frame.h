#pragma once
// The radar front-end frame and the description of its members.
#include "radar_gui.h"

#include "ksmguig/resources.h"
#include "ksmguig/vcomm.h"

#include <string>
#include <vector>

struct RadarFrontEnd;

struct RadarCommand {
    const char *item;
    short code;
    int key;
};

// What one front end does in the frame.
struct RadarMember {
    enum StatusWhen { kStatusAfterChecks, kStatusFirst, kStatusAfterVector };
    const char *dialog_name;
    const char *program; // also the preference keys' prefix
    const char *help;
    const char *end_text;
    StatusWhen status_when;
    bool status_gauge_at_creation;
    int input_type;
    const char *input_title;
    int input_kind;
    std::vector<RadarCommand> commands; // beyond codes 0 to 4
    void (*fill)(RadarFrontEnd &);
    // A check between the input and the output names; false refuses the run (after its warning).
    bool (*before_output)(RadarFrontEnd &, vdialog *issuer);
    void (*save)(RadarFrontEnd &);
    // The words after the program's name and before the two names.
    void (*arguments)(RadarFrontEnd &, std::vector<std::string> &);
    void (*command)(RadarFrontEnd &, int code);
    g_vcomm_handler handler;
};

struct RadarFrontEnd {
    const RadarMember *member = nullptr;
    vdialog *dialog = nullptr;
    vdialog *status = nullptr;
    vdialog *ok_dialog = nullptr;
    int child = 0; // 0 before the first run, the child while it runs, -1 after
    int abort_count = 0;
    int done = 0;
    std::string errors;
    std::string output; // the dataset the last run writes
    bool overwrite_ok = false;
    bool main_window = false;
    g_chsr_info *input_chooser = nullptr;
    g_chsr_info *output_chooser = nullptr;
    g_chsr_info *extra_chooser = nullptr;
    std::vector<vname> names;
    std::vector<g_command_entry> table;
};

vdialog *radar_front_end_create(RadarFrontEnd &f);
void radar_front_end_run(RadarFrontEnd &f, vdialog *issuer);
void radar_front_end_abort(RadarFrontEnd &f);
int radar_front_end_message(RadarFrontEnd &f, int kind, char *text, int length);
int radar_front_end_command(vcommand *command, vobject *sender);
std::vector<RadarFrontEnd *> radar_front_ends();
