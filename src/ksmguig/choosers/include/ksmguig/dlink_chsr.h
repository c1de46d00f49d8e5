#pragma once
// The dynamic-link chooser: how the user picks the value of a map-composition link parameter,
// as its chooser string says: a file chooser filtered by extension (".ext", ".*"), an information
// dialog (empty, "$$ALG", "$" and a fixed value), the output of a chooser program
// ("$$CHOOSER=name words"), one line of a list program's output ("name words"), or the answer of
// a batch script ("$$SCRIPT=name words"). Programs start only as a plain name found in the
// installation's KSMBIN, from an argument vector ("$DEFAULT" is the current value, one word),
// never through a shell or the PATH; their output is gathered without blocking the GUI thread.
// One chooser is current at a time. GUI thread only.
#include "rovuzu/rovuzu.h"

struct g_chsr_info;
struct g_dlink_chsr_info;

// Told the chosen value: (info, value, client data, 1). For file choosers its result is the file
// chooser's verdict (0 refuses the name).
using g_dlink_chsr_notify = int (*)(g_dlink_chsr_info *info, const char *value, void *client_data,
                                    int chosen);
// The main program's batch engine: run(word count, words with the script first, completion)
// answers a run id (0: not started); stop(run id) ends a run; the completion is called in the
// GUI thread as (run id, status, answer); status 0 is success, and the chooser takes the answer
// (allocated as the library's strings are) when it uses it.
using g_dlink_script_done = int (*)(int run_id, int status, char *answer);
using g_dlink_script_run = int (*)(int argc, char **argv, g_dlink_script_done done);
using g_dlink_script_stop = void (*)(int run_id);

struct g_dlink_chsr_info {
    char *chooser;
    char *title;
    char *value;
    g_dlink_chsr_notify notify;
    void *client_data;
    int pid; // a running chooser program, else -1
    int in_fd, out_fd, err_fd;
    int input_fd; // the output pipe while registered for reading, else -1
    vtextitem *text_item;
    int kind;
    char *args[51];
    int nargs;
    g_chsr_info *file_chooser; // kinds 2 and 8
    char *output;              // what the program wrote so far, NUL-ended
    long output_length;
    int run_id; // a running batch script, else 0
};

void g_chsr_dlink_be_init(g_dlink_script_run run, g_dlink_script_stop stop);
// The kind of a chooser string (1 to 8, see above).
int g_dlink_chsr_dlink_type(const char *chooser);
// Null when the file chooser of kinds 2 and 8 cannot be made.
g_dlink_chsr_info *g_dlink_chsr_create_info(const char *chooser, const char *title,
                                            const char *value, g_dlink_chsr_notify notify,
                                            void *client_data);
void g_dlink_chsr_set_gui(g_dlink_chsr_info *info, vtextitem *text_item, vbutton *button);
// 0, or 12 with the library's error recorded.
int g_dlink_chsr_open(g_dlink_chsr_info *info);
// The current info while its chooser shows or runs, else null.
g_dlink_chsr_info *g_dlink_chsr_get_chsr();
// Closes the current chooser (not while the file chooser is being opened for it).
void g_dlink_chsr_close();
// 0; 12 for a null info.
int g_dlink_chsr_free_info(g_dlink_chsr_info *info);
// The information and list dialogs once loaded, else null (for tests and callers that place them).
vdialog *g_dlink_chsr_info_dialog();
vdialog *g_dlink_chsr_list_dialog();
