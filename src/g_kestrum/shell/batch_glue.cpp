// How the batch engine reaches the GUI thread, and the dynamic-link chooser's road to it.
#include "batch_glue.h"
#include "current_window.h"

#include "batch.h"
#include "be_gui.h"
#include "be_host_entries.h"
#include "be_requests.h"
#include "main_thread.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/colors.h"
#include "ksmguig/dlink_chsr.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "write_options/write_options.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void warn(const char *text) {
    g_thread_pop_warning(nullptr, "%s", text);
}

bool post(void (*fn)(void *), void *arg) {
    return g_send_data(arg, 1, fn) != 0;
}

void *current_window() {
    return current_dest;
}

// A job's run failed: the batch windows that are open come forward (GUI thread).
void windows_forward(void *) {
    for (vdialog *d : {be_job_control_dialog(), be_status_dialog(), be_editor_dialog()})
        if (d && vwindowIsOpen(d))
            vwindowRaise(d);
}

void run_failed(int) {
    post(&windows_forward, nullptr);
}

// The chooser's completion takes the job's exit message as its answer.
void chooser_done(int job, int status, const char *message, void *client_data) {
    auto done = reinterpret_cast<g_dlink_script_done>(client_data);
    if (done)
        done(job, status, strsave(message ? message : ""));
}

// Colour names as the program knows them.
int colour_values(const char *text, int rgb[3]) {
    unsigned short r = 0, g = 0, b = 0;
    g_get_color_values_255(text, &r, &g, &b);
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
    return 1;
}

// Preferences: the store is the GUI thread's, so the parser thread's calls are requests that
// wait for it (kinds 1 boolean, 2 integer, 3 number, 4 colour, 5 text).
void save_preference(int kind, const char *name, const char *text) {
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = kind == 1   ? BE_REQ_PREF_SAVE_BOOL
              : kind == 2 ? BE_REQ_PREF_SAVE_INT
              : kind == 3 ? BE_REQ_PREF_SAVE_DOUBLE
                          : BE_REQ_PREF_SAVE_STRING;
    r->text = {name ? name : "", text ? text : ""};
    be_post_and_wait(r);
}

char *load_preference(int kind, const char *name) {
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = kind == 1   ? BE_REQ_PREF_LOAD_BOOL
              : kind == 2 ? BE_REQ_PREF_LOAD_INT
              : kind == 3 ? BE_REQ_PREF_LOAD_DOUBLE
              : kind == 4 ? BE_REQ_PREF_LOAD_COLOUR
                          : BE_REQ_PREF_LOAD_STRING;
    r->text = {name ? name : ""};
    if (!be_post_and_wait(r) || !r->answered || r->status != 1)
        return nullptr;
    return strdup(r->out.c_str());
}

int chooser_run(int argc, char **argv, g_dlink_script_done done) {
    return be_run_batch_script(argc, argv, &chooser_done, reinterpret_cast<void *>(done));
}

} // namespace

void batch_engine_init(void (*job_spooled)(int job, int argc, char **argv)) {
    BeGuiHooks hooks{};
    hooks.post = &post;
    hooks.current_window = &current_window;
    hooks.job_spooled = job_spooled;
    hooks.refresh_jobs = &be_job_control_refresh;
    hooks.warning = &warn;
    hooks.run_failed = &run_failed;
    be_set_gui_hooks(hooks);
    g_chsr_dlink_be_init(&chooser_run, &be_spool_cancel);
    be_system_entries().colour_values = &colour_values;
    be_system_entries().save_preference = &save_preference;
    be_system_entries().load_preference = &load_preference;
    be_system_entries().write_options = &raster_write_options_from_preferences;
    batch_requests_init();
}
