#pragma once
// A window's Save As Dataset job: what the Save As Dataset dialog fills in, the job's copy of the
// algorithm and its progress dialog, and the state its worker and the GUI thread share.
#include "ksmguig/saveas.h"

#include <atomic>
#include <cstdint>

struct SaveAsStruct {
    // Sizes, cell type, null value, output mode, the algorithm copy (owned while a save is under
    // way), the output name (owned), the progress dialog (progress_window, made once per window
    // when progress_flag is set), the translator and its feature set.
    g_saveas_info info;
    std::atomic<int32_t> percent;
    std::atomic<int32_t> running;
    std::atomic<int32_t> stop;
};

// The worker that writes the job's dataset, started in the GUI thread with the job's algorithm
// copy; every failure leaves the job not running without its copy.
void save_as_dataset_start(struct Algorithm *algorithm, SaveAsStruct *job);
// Stops a running job (nothing for one that is not running), warning that its output may be
// partly written; frees nothing.
void save_as_dataset_stop(SaveAsStruct *job);
