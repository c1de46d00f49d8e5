// The least forms of the subsystems the main program reaches that are not built yet: their
// entry points answer "nothing running".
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

void be_gui_setup() {}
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
