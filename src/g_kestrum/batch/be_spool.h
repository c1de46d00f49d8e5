#pragma once
// The spool of batch jobs.

#include "batch.h"

#include <cstdint>

struct BeJobStruct {
    char *name;
    int32_t argc;
    char **argv;
    int32_t state; // 1 spooled, 0 running, 2 suspended
    int32_t job;
    int32_t run_state[10];
    be_done_callback callback;
    void *client_data;
    be_discard_callback discard; // for a job that leaves the spool without running, or null
};

int be_spool_add(const char *name, int argc, char **argv, be_done_callback done, void *data,
                 be_discard_callback discard = nullptr);
// The first waiting job, now running, as a record of its own with its own copies of the words.
BeJobStruct *be_spool_take();
void be_spool_remove(int job);
void be_job_free(BeJobStruct *job); // frees the words, not the record
// Removes every job that is not running.
void be_spool_drop_waiting();
bool be_spool_empty();

const BeGuiHooks &be_gui_hooks();
