// The spool of batch jobs: submission, hand-over to the parser thread, cancelling.
#include "be_spool.h"

#include "batch.h"
#include "be_exec.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Holds the batch jobs from submission until they are removed, with one lock over the list, the
// job counter and the running job's number. be_spool_add appends a job, be_spool_take marks the
// first waiting one as running and returns a separate record of it, and the entry stays listed
// until be_spool_remove. Cancelling removes a job that is not running but only requests an abort
// of a running one. The list exists only while it has entries, so a null spool means an empty one.
ksm_mutex spool_lock;
std::vector<BeJobStruct> *spool;
int next_job = 1;
int running_job = 0;

char *copy(const char *text) {
    return strsave(text ? text : "");
}

void copy_words(BeJobStruct &to, const BeJobStruct &from) {
    to.name = copy(from.name);
    to.argc = from.argc;
    // At least one slot is allocated, so a job without arguments does not depend on what a request
    // for zero bytes returns.
    to.argv = static_cast<char **>(malloc_or_die(sizeof(char *) * (from.argc > 0 ? from.argc : 1)));
    for (int i = 0; i < from.argc; i++)
        to.argv[i] = copy(from.argv[i]);
}

void refresh() {
    if (be_gui_hooks().refresh_jobs)
        be_gui_hooks().refresh_jobs();
}

// A job removed before it ran, whose caller is told.
struct Discarded {
    be_discard_callback discard;
    void *client_data;
};

void tell_discarded(const std::vector<Discarded> &discarded) {
    for (const Discarded &d : discarded)
        d.discard(d.client_data);
}

// Removes the job's entries; the callers of those that never ran are added to `discarded`, to be
// told once the spool's lock is let go.
void remove_job(int job, std::vector<Discarded> &discarded) {
    {
        kestrum::MutexGuard guard(spool_lock);
        if (!spool)
            return;
        // The index stays put after an erase because the next entry slides into its place:
        // removing index 1 of jobs 4, 5, 6 leaves job 6 at index 1.
        for (size_t i = 0; i < spool->size();) {
            BeJobStruct &j = (*spool)[i];
            if (j.job == job) {
                if (j.state != 0 && j.discard)
                    discarded.push_back({j.discard, j.client_data});
                // The words are freed before the erase, since the entry holds plain pointers that
                // erasing does not free.
                be_job_free(&j);
                spool->erase(spool->begin() + static_cast<long>(i));
            } else
                i++;
        }
        if (running_job == job)
            running_job = 0;
        if (spool->empty()) {
            delete spool;
            spool = nullptr;
        }
    }
    refresh();
}

} // namespace

void be_job_free(BeJobStruct *job) {
    if (!job)
        return;
    free(job->name);
    for (int i = 0; i < job->argc; i++)
        free(job->argv[i]);
    free(job->argv);
    job->name = nullptr;
    job->argv = nullptr;
    job->argc = 0;
}

int be_spool_add(const char *name, int argc, char **argv, be_done_callback done, void *data,
                 be_discard_callback discard) {
    int number;
    {
        kestrum::MutexGuard guard(spool_lock);
        if (!spool)
            spool = new std::vector<BeJobStruct>;
        BeJobStruct job{};
        BeJobStruct words{};
        words.name = const_cast<char *>(name);
        words.argc = argc > 0 ? argc : 0;
        words.argv = argv;
        copy_words(job, words);
        job.state = 1;
        job.job = number = next_job++;
        job.callback = done;
        job.client_data = data;
        job.discard = discard;
        spool->push_back(job);
    }
    refresh();
    return number;
}

// The caller owns the returned record and its words; be_job_free releases just the words. The
// discard callback is not copied, as it serves jobs that leave without running. Suspended jobs are
// passed over.
BeJobStruct *be_spool_take() {
    BeJobStruct *taken = nullptr;
    {
        kestrum::MutexGuard guard(spool_lock);
        if (!spool)
            return nullptr;
        for (BeJobStruct &j : *spool)
            if (j.state == 1) {
                // Clearing happens under the lock before the state turns to running.
                // be_spool_cancel reads the state under the same lock, so an abort meant for this
                // job cannot be wiped here.
                be_clear_abort(); // a cancel of the job that ran before it is spent
                j.state = 0;
                taken = static_cast<BeJobStruct *>(calloc(1, sizeof(BeJobStruct)));
                if (!taken)
                    return nullptr;
                copy_words(*taken, j);
                taken->job = j.job;
                taken->callback = j.callback;
                taken->client_data = j.client_data;
                running_job = j.job;
                break;
            }
    }
    if (taken)
        refresh();
    return taken;
}

void be_spool_remove(int job) {
    std::vector<Discarded> discarded;
    remove_job(job, discarded);
    tell_discarded(discarded);
}

void be_spool_cancel(int job) {
    bool removed = false;
    std::vector<Discarded> discarded;
    {
        kestrum::MutexGuard guard(spool_lock);
        if (!spool)
            return;
        for (BeJobStruct &j : *spool)
            if (j.job == job) {
                if (j.state == 0)
                    be_request_abort();
                else
                    removed = true;
                break;
            }
        // Under the lock, so that the parser thread cannot take the job meanwhile.
        if (removed)
            remove_job(job, discarded);
    }
    tell_discarded(discarded);
}

void be_spool_drop_waiting() {
    std::vector<int> waiting;
    {
        kestrum::MutexGuard guard(spool_lock);
        if (spool)
            for (const BeJobStruct &j : *spool)
                if (j.state != 0)
                    waiting.push_back(j.job);
    }
    // The numbers were gathered first, since each removal changes the vector that the loop above
    // walks.
    for (int job : waiting)
        be_spool_remove(job);
}

// A running job counts too, as taking it does not erase its entry.
bool be_spool_empty() {
    kestrum::MutexGuard guard(spool_lock);
    return !spool || spool->empty();
}

std::vector<BeJobRow> be_spool_rows() {
    std::vector<BeJobRow> rows;
    kestrum::MutexGuard guard(spool_lock);
    if (spool)
        for (const BeJobStruct &j : *spool)
            rows.push_back({j.job, j.name ? j.name : "", j.state});
    return rows;
}

int be_running_job() {
    kestrum::MutexGuard guard(spool_lock);
    return running_job;
}
