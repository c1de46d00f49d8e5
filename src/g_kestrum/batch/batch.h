#pragma once
// The batch engine as the rest of the main program sees it: running scripts as spooled jobs on
// the batch parser thread, cancelling them, and the hooks through which the engine reaches the
// GUI thread.

#include <string>
#include <vector>

using be_done_callback = void (*)(int job, int status, const char *message, void *client_data);

// Spools a run of the script argv[0] with argv[0..argc-1] as its arguments and starts the parser
// thread when it is not running; the job number, 0 when nothing was spooled. Any thread.
int be_run_batch_script(int argc, char **argv, be_done_callback done, void *client_data);
// The same for a caller whose client data holds something until the job ends: `discard` (or null)
// is called with the client data when the job leaves the spool without having run (cancelled
// while it waited, or dropped as the parser thread was ended), where `done` is not called. It
// runs on the thread that removed the job, outside the spool's lock.
using be_discard_callback = void (*)(void *client_data);
int be_run_batch_script_or_discard(int argc, char **argv, be_done_callback done, void *client_data,
                                   be_discard_callback discard);
// During a completion callback: true when the script ended by an EXIT statement (not by running
// off its end or by a failure).
bool be_job_ended_by_exit();
// Cancels a job: a running one stops at its next line end, a spooled one is removed.
void be_spool_cancel(int job);
// Asks the parser thread to end (the running job is cancelled, spooled ones are dropped) and
// waits a few seconds for it; nothing cancels the thread itself.
void be_kill_parser_thread();

// One row of the spool as the job control window draws it.
struct BeJobRow {
    int job;
    std::string file;
    int state; // 0 running, 1 spooled, 2 suspended
};
std::vector<BeJobRow> be_spool_rows();
// The running job's number, 0 when none runs.
int be_running_job();
// True while the parser thread exists.
bool be_parser_running();

// How the engine reaches the GUI side. Every member may be null: then completions are called on
// the parser thread and there is no current window.
struct BeGuiHooks {
    // Runs fn(arg) on the GUI thread, ahead of ordinary events; false when it cannot be posted.
    bool (*post)(void (*fn)(void *), void *arg);
    // The program's current image window when a job starts.
    void *(*current_window)();
    // The job control window's refresh (called with the spool lock released).
    void (*refresh_jobs)();
    // Told of every spooled job, in the caller's thread.
    void (*job_spooled)(int job, int argc, char **argv);
    // The GUI route of script output (null: the library's standard output), installed as the
    // print and message hooks at the start of every job; called on the parser thread.
    void (*print)(const char *text);
    // Told on the parser thread that a job's run failed (the batch windows come forward).
    void (*run_failed)(int job);
    // A warning for the user from any thread ("Could not spawn Batch Parser thread").
    void (*warning)(const char *text);
};
void be_set_gui_hooks(const BeGuiHooks &hooks);

// The handler of a job's completion event on the GUI thread (the record the engine posted):
// calls the job's callback and frees the record; 1.
int be_job_done_event(void *record);

// Runs one script on the calling thread, as the parser thread runs a job: 0 success, 1 failure.
int be_run_script(const char *name, int argc, char **argv);
// The failure text of the last run that failed (its stop's report, the missing-label report, or
// the text of a script that cannot be opened); empty for a silent failure or a cancel.
const std::string &be_run_failure();
// The exit code and message (null: none) that the last run's EXIT set.
int be_run_exit_code();
const char *be_run_exit_message();
// Releases everything the last run allocated.
void be_run_release();

// Script output to a file: the output statement opens the file for appending (0, or 1 when it
// cannot) and script output then goes to it, each line feed written as a carriage return and a
// line feed, until the next run or the job's end; be_print_to_file is that print hook.
int be_output_file_open(const char *path);
void be_output_file_close();
void be_print_to_file(const char *text);
// Copies count bytes (nothing for 0 or less); the parser's stacks grow through it.
void be_copy_bytes(const void *source, void *destination, long count);
