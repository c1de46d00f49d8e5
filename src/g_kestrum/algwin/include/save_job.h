#pragma once
// A window's Save As Dataset job: what the Save As Dataset dialog fills in, the job's copy of the
// algorithm and its progress dialog, and the state its worker and the GUI thread share.
#include "ksmguig/notices.h"
#include "ksmguig/saveas.h"

#include "kestrum/platform/threads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct SaveAsStruct {
    // Sizes, cell type, null value, output mode, the algorithm copy (owned while a save is under
    // way), the output name (owned), the progress dialog (progress_window, made once per window
    // when progress_flag is set), the translator and its feature set.
    g_saveas_info info;
    std::atomic<int32_t> percent;
    std::atomic<int32_t> running;
    std::atomic<int32_t> stop;
    // The worker; worker_live is set while its thread may still touch the job.
    ksm_thread thread{};
    std::mutex worker_lock;
    std::condition_variable worker_ended;
    bool worker_live = false;
};

// The worker that writes the job's dataset, started in the GUI thread with the job's algorithm
// copy; every failure leaves the job not running without its copy.
void save_as_dataset_start(struct Algorithm *algorithm, SaveAsStruct *job);
// Stops a running job (nothing for one that is not running), warning that its output may be
// partly written; frees nothing and does not wait.
void save_as_dataset_stop(SaveAsStruct *job);
// Waits until the job's worker no longer touches the job (at once when none runs).
void save_as_dataset_wait(SaveAsStruct *job);
// The image window's side of a job, the shell's (save.cpp): whether the job still belongs to an
// image window, and the progress the worker reports shown (GUI thread; the data is the job).
bool save_ds_job_is_live(const SaveAsStruct *job);
void save_ds_progress_cb(void *job);
// How the start asks whether to overwrite (g_getyn; tests answer it themselves).
extern void (*saveas_ask)(vwindow *parent, const char *text, g_answer_func callback, void *data);
