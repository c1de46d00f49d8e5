// The least forms of the subsystems the main program reaches that are not built yet: their
// entry points answer "nothing running", and the batch engine keeps the scripts it is asked to
// run.
#include "later.h"

#include "records.h"
#include "save.h"
#include "save_job.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> &queued() {
    static auto *q = new std::vector<std::string>;
    return *q;
}

struct Completion {
    be_done_callback done;
    void *client_data;
    int job;
    std::string message;
};

void complete(void *arg) {
    auto *c = static_cast<Completion *>(arg);
    c->done(c->job, 1, c->message.c_str(), c->client_data);
    delete c;
}

} // namespace

int be_run_batch_script(int argc, char **argv, be_done_callback done, void *client_data) {
    std::string words;
    for (int i = 0; i < argc && argv[i]; i++)
        words += (i ? " " : "") + std::string(argv[i]);
    queued().push_back(words);
    const int job = static_cast<int>(queued().size());
    if (done) {
        // Completion callbacks come back from the event loop, as the engine's would.
        auto *c = new Completion{done, client_data, job, "batch engine not built: " + words + "\n"};
        if (!g_send_data(c, 0, &complete))
            delete c;
    }
    return job;
}

int be_queued_count() {
    return static_cast<int>(queued().size());
}
const char *be_queued_at(int index) {
    return index >= 0 && index < be_queued_count() ? queued()[index].c_str() : nullptr;
}

void be_gui_setup() {}
void be_kill_parser_thread() {}
void be_set_error(int, const char *) {}
int grid_is_running() {
    return 0;
}
int geocode_count_rectify_jobs() {
    return 0;
}
void geocode_kill_rectify_jobs() {}
void grid_kill_job() {}
void geocode_init() {}
void dig_close_serial_port() {}
void pagesize_register_listener() {}
void transform_dialog_update_lut() {}
void rwl_window_changed(DestStruct *) {}
void rwl_window_closing(DestStruct *) {}

void not_yet_implemented() {
    g_pop_warning(main_window, "%s", "This Feature is\nNot Yet Implemented on this platform");
}
void rwl_pointer_moved(DestStruct *) {}
void annot_palette_select_tool(int) {}

// The Save As Dataset worker comes with the algorithm editors: the job ends at once, as a failed
// start would, after the notice.
void save_as_dataset_start(Algorithm *, SaveAsStruct *job) {
    if (!job)
        return;
    if (job->info.algorithm)
        ef_algorithm(job->info.algorithm);
    job->info.algorithm = nullptr;
    job->running = 0;
    if (auto *progress = static_cast<vdialog *>(job->info.progress_window))
        vwindowClose(progress);
    not_yet_implemented();
}

void save_as_dataset_stop(SaveAsStruct *job) {
    if (!job || !job->running)
        return;
    job->stop = 1;
    if (auto *progress = static_cast<vdialog *>(job->info.progress_window))
        vwindowClose(progress);
    g_pop_warning(nullptr,
                  "Warning:  Stopped while writing to \"%s\".\nThis may be a partially written "
                  "dataset\n",
                  job->info.output_file ? job->info.output_file : "");
    job->running = 0;
}
