// How the batch engine reaches the GUI thread, and the dynamic-link chooser's road to it.
#include "batch_glue.h"

#include "batch.h"
#include "be_gui.h"
#include "be_system.h"
#include "main_thread.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/colors.h"
#include "ksmguig/dlink_chsr.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Preferences: the store is the GUI thread's, so the parser thread's calls go there and wait.
struct PreferenceCall {
    int kind;
    const char *name;
    const char *text; // to save; null: load
    char *answer;
};

long preference_on_gui(long packed, long) {
    auto *c = reinterpret_cast<PreferenceCall *>(packed);
    char buf[64];
    if (c->text) {
        switch (c->kind) {
        case 1:
            g_save_bool_pref(c->name, atoi(c->text) != 0);
            break;
        case 2:
            g_save_int_pref(c->name, atoi(c->text));
            break;
        case 3:
            g_save_double_pref(c->name, strtod(c->text, nullptr));
            break;
        default:
            g_save_string_pref(c->name, c->text);
        }
        return 0;
    }
    switch (c->kind) {
    case 1: {
        const int v = g_load_bool_pref(c->name, -1);
        if (v != -1) {
            snprintf(buf, sizeof buf, "%d", v);
            c->answer = strsave(buf);
        }
        break;
    }
    case 2: {
        const int v = g_load_int_pref(c->name, INT_MIN);
        if (v != INT_MIN) {
            snprintf(buf, sizeof buf, "%d", v);
            c->answer = strsave(buf);
        }
        break;
    }
    case 3: {
        const double v = g_load_double_pref(c->name, std::nan(""));
        if (!std::isnan(v)) {
            snprintf(buf, sizeof buf, "%.17g", v);
            c->answer = strsave(buf);
        }
        break;
    }
    default:
        c->answer = g_load_string_pref(c->name, nullptr);
    }
    return 0;
}

void save_preference(int kind, const char *name, const char *text) {
    PreferenceCall c{kind, name, text ? text : "", nullptr};
    call_on_main_thread2(nullptr, reinterpret_cast<long>(&c), 0, &preference_on_gui);
}

char *load_preference(int kind, const char *name) {
    PreferenceCall c{kind, name, nullptr, nullptr};
    call_on_main_thread2(nullptr, reinterpret_cast<long>(&c), 0, &preference_on_gui);
    char *copy = c.answer ? strdup(c.answer) : nullptr;
    safe_free(c.answer);
    return copy;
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
    batch_requests_init();
}
