// How the batch engine reaches the GUI thread, and the dynamic-link chooser's road to it.
#include "batch_glue.h"

#include "batch.h"
#include "be_system.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/colors.h"
#include "ksmguig/dlink_chsr.h"
#include "ksmguig/mtclient.h"

namespace {

bool post(void (*fn)(void *), void *arg) {
    return g_send_data(arg, 1, fn) != 0;
}

void *current_window() {
    return current_dest;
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

int chooser_run(int argc, char **argv, g_dlink_script_done done) {
    return be_run_batch_script(argc, argv, &chooser_done, reinterpret_cast<void *>(done));
}

} // namespace

void batch_engine_init(void (*job_spooled)(int job, int argc, char **argv)) {
    BeGuiHooks hooks{};
    hooks.post = &post;
    hooks.current_window = &current_window;
    hooks.job_spooled = job_spooled;
    be_set_gui_hooks(hooks);
    g_chsr_dlink_be_init(&chooser_run, &be_spool_cancel);
    be_system_entries().colour_values = &colour_values;
    batch_requests_init();
}
