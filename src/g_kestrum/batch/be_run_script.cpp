// Script runs: the parser thread that takes the spooled jobs, and the runner of one script.
#include "batch.h"
#include "be_exec.h"
#include "be_io_statements.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_spool.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/threads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Runs scripts, either queued for a worker thread or directly on the caller's thread. A queued run
// goes into the spool, and be_parser_thread, started on demand, takes jobs one after another until
// none is left; run_job sets the hooks, calls run_script, frees the job and passes its result to
// the client's callback. Both routes meet in run_script, which resets what the last run left, sets
// the script's variables, parses, and turns a stop into a status and a text in failure. This state
// is global, so one run has to end before the next begins.
int be_yyparse();
int run_script(const char *name, int argc, char **argv, bool clear_abort);

namespace {

BeGuiHooks hooks{};
// Guards running and thread, and with them the decision to start a parser thread or let the
// present one end.
ksm_mutex state_lock;
bool running = false;
ksm_thread thread{};
// Atomic because be_kill_parser_thread and be_parser_running read it without state_lock.
std::atomic<bool> thread_alive{false};
// Emptied at the start of each run. It stays empty after a silent stop, and run_job then passes a
// null message.
std::string failure;
FILE *output_file = nullptr;
be_text_hook print_before_file = nullptr; // the print hook that the output file replaced

// The GUI route of script output: the hook the GUI side gives, else the library's output.
be_text_hook gui_print() {
    return hooks.print;
}

// Holds copies of what the callback needs, so the job can be freed before the callback runs.
// be_job_done_event frees the message and deletes the struct, so both must come from the heap.
struct Completion {
    be_done_callback callback;
    void *client_data;
    int job;
    int status;
    char *message;
    bool by_exit;
};

bool completing_by_exit = false;

} // namespace

bool be_job_ended_by_exit() {
    return completing_by_exit;
}

// The completion of a job on the GUI thread: the callback with the job's status and a copy of
// its exit message, valid during the call.
int be_job_done_event(void *arg) {
    auto *c = static_cast<Completion *>(arg);
    if (!c)
        return 1;
    if (c->callback) {
        // The flag is set just for the length of the call, so be_job_ended_by_exit has a meaning
        // only inside the callback.
        completing_by_exit = c->by_exit;
        c->callback(c->job, c->status, c->message, c->client_data);
        completing_by_exit = false;
    }
    free(c->message);
    delete c;
    return 1;
}

namespace {

void complete(void *arg) {
    be_job_done_event(arg);
}

void run_job(BeJobStruct *job) {
    be_current = {};
    if (hooks.current_window)
        be_current.window = hooks.current_window();
    be_current_follow();
    be_set_output_hook(gui_print());
    be_set_error_hook(gui_print());
    // The abort flag was cleared when the job was taken: a cancel that came since stands.
    const int failed = run_script(job->name, job->argc, job->argv, false);
    int status = be_exit_code;
    const char *message = be_exit_message;
    if (failed) {
        // A failed run is reported as failed, with its report as the message.
        status = 1;
        // message borrows its text from failure or be_exit_message, which the next run clears; the
        // strdup below gives the completion a copy of its own.
        message = failure.empty() ? nullptr : failure.c_str();
        if (hooks.run_failed)
            hooks.run_failed(job->job);
        // No dialog of a script that ended by an error or a cancel stays open or half built.
        be_dialog_state_reset();
        be_post_close_windows();
    }
    be_output_file_close();
    Completion *c = job->callback ? new Completion{job->callback,
                                                   job->client_data,
                                                   job->job,
                                                   status,
                                                   message ? strdup(message) : nullptr,
                                                   !failed && be_exit_ran}
                                  : nullptr;
    // Saved first, because the job is gone by the time its spool entry is removed.
    const int number = job->job;
    be_job_free(job);
    free(job);
    be_spool_remove(number);
    be_run_release();
    // The completion goes last: a completion that ends the program finds the job released.
    if (c && (!hooks.post || !hooks.post(&complete, c)))
        complete(c);
}

void be_parser_thread(void *) {
    be_set_parser_thread_here(true);
    for (;;) {
        BeJobStruct *job = be_spool_take();
        if (!job) {
            // The second look under the lock closes a gap: a job may be spooled after the first
            // look, while running is still true. Its sender adds the job before taking this lock,
            // so either this look finds the job, or the sender finds running false and starts a
            // new thread.
            kestrum::MutexGuard guard(state_lock);
            job = be_spool_take();
            if (!job) {
                running = false;
                thread = _null_thread_id;
                thread_alive = false;
                return;
            }
        }
        run_job(job);
    }
}

} // namespace

const BeGuiHooks &be_gui_hooks() {
    return hooks;
}

void be_set_gui_hooks(const BeGuiHooks &h) {
    hooks = h;
}

int be_run_batch_script(int argc, char **argv, be_done_callback done, void *client_data) {
    return be_run_batch_script_or_discard(argc, argv, done, client_data, nullptr);
}

int be_run_batch_script_or_discard(int argc, char **argv, be_done_callback done, void *client_data,
                                   be_discard_callback discard) {
    if (!argv || !argv[0])
        return 0;
    const int job = be_spool_add(argv[0], argc, argv, done, client_data, discard);
    if (job == 0)
        return 0;
    if (hooks.job_spooled)
        hooks.job_spooled(job, argc, argv);
    kestrum::MutexGuard guard(state_lock);
    if (!running) {
        thread = _null_thread_id;
        // Set before the spawn, so that a kill coming at once waits for the new thread. The thread
        // needs state_lock, held here, to clear the two flags, so neither assignment here can
        // overwrite its false. A nonzero return from the spawn counts as started.
        thread_alive = true;
        if (ksm_thread_spawn(&thread, nullptr, &be_parser_thread, nullptr) != 0)
            running = true;
        else {
            thread_alive = false;
            if (hooks.warning)
                hooks.warning("Could not spawn Batch Parser thread");
            else
                fprintf(stderr, "Could not spawn Batch Parser thread\n");
        }
    }
    return job;
}

void be_kill_parser_thread() {
    // The waiting jobs go first, so that the thread finds no further work once the abort has ended
    // the running one.
    be_spool_drop_waiting();
    if (!thread_alive)
        return;
    be_request_abort();
    // The running job ends at its next line end; a job stuck in one long statement is left.
    for (int i = 0; i < 500 && thread_alive; i++)
        ksm_usleep(10000);
}

bool be_parser_running() {
    return thread_alive.load();
}

// The reference is to the shared string, which the next run clears; a caller that needs the text
// longer must copy it.
const std::string &be_run_failure() {
    return failure;
}

int be_run_exit_code() {
    return be_exit_code;
}

const char *be_run_exit_message() {
    return be_exit_message;
}

void be_run_release() {
    be_free_all();
    be_goto_label = nullptr;
}

int be_run_script(const char *name, int argc, char **argv) {
    return run_script(name, argc, argv, true);
}

// Returns 0 when script output now goes to the file, else 1. The earlier file is closed first,
// even if the new one then fails to open, and this also puts back its saved hook, so
// be_print_to_file is not saved as its own fallback.
int be_output_file_open(const char *path) {
    be_output_file_close();
    if (!path)
        return 1;
    output_file = fopen(path, "ab");
    if (!output_file)
        return 1;
    print_before_file = be_output_hook();
    be_set_output_hook(&be_print_to_file);
    return 0;
}

void be_output_file_close() {
    if (!output_file)
        return;
    fclose(output_file);
    output_file = nullptr;
    be_set_output_hook(print_before_file);
}

void be_print_to_file(const char *text) {
    if (!text)
        return;
    if (!output_file) {
        // The comparison keeps this function from calling itself without end when it was itself
        // the saved hook.
        if (print_before_file && print_before_file != &be_print_to_file)
            print_before_file(text);
        else if (be_text_hook gui = gui_print())
            gui(text);
        else
            ksm_printf("%s", text);
        return;
    }
    // Line ends are written as CR LF: the three bytes of "a\nb" become four. The file is opened in
    // binary mode, so this loop alone decides the line ends.
    std::string copy;
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            copy += '\r';
        copy += *p;
    }
    fwrite(copy.data(), 1, copy.size(), output_file); // a failed write is ignored
    fflush(output_file);
}

void be_copy_bytes(const void *source, void *destination, long count) {
    if (count > 0)
        memmove(destination, source, static_cast<size_t>(count));
}

// Returns 0 on success. clear_abort is false for spooled jobs, so that a cancel made between
// taking the job and this point still counts.
int run_script(const char *name, int argc, char **argv, bool clear_abort) {
    be_goto_label = nullptr;
    be_goto_line = 1;
    if (clear_abort)
        be_clear_abort();
    void *window = be_current.window;
    be_current = {};
    be_current.window = window;
    be_exit_code = 0;
    free(be_exit_message);
    be_exit_message = nullptr;
    be_exit_ran = false;
    failure.clear();
    be_output_file_close();

    be_var_set_number("$ARGC", argc);
    // Subscripts start at 0: with argc 3 the script sees $ARGV elements 0 to 2, and a null
    // argument becomes an empty string.
    for (int i = 0; i < argc; i++) {
        BeElement *subscript = be_element_alloc();
        subscript->subscript = be_ltoa(i);
        BePayload p{};
        p.text = be_strdup(argv[i] ? argv[i] : "");
        be_array_set("$ARGV", subscript, BE_STRING, p);
        be_subscripts_free(subscript);
    }
    be_var_set_number("$ERROR", 0);
    be_var_set_string("$ERROR_TEXT", "");
    be_var_set_string("$SYS_STDOUT", "");
    be_var_set_string("$SYS_STDERR", "");
    be_var_set_number("$SYS_RCODE", 0);

    be_sources_close();
    if (!be_source_open(name)) {
        const std::string path = name && strcmp(name, "-") != 0 ? be_script_path(name) : "-";
        kss_error::cannot_open_file(path.empty() ? (name ? name : "") : path.c_str());
        failure = KSS_error_text();
        be_output((failure + "\n").c_str());
        return 1;
    }
    be_yyreset();
    // The mark is put back afterwards, since be_run_script may be called on a thread that is not
    // the parser thread.
    const bool was_here = be_on_parser_thread();
    be_set_parser_thread_here(true);
    int result;
    try {
        result = be_yyparse();
        if (result != 0)
            be_sources_close();
    } catch (const BeStop &stop) {
        if (!stop.silent)
            failure = be_last_report();
        result = 1;
    }
    be_set_parser_thread_here(was_here);
    be_sources_close();
    if (result == 0 && be_goto_label) {
        char text[64];
        snprintf(text, sizeof text, "%ld", be_goto_line);
        failure =
            std::string("Missing label \"") + be_goto_label + "\" for goto on line " + text + "\n";
        be_output(failure.c_str());
        return 1;
    }
    return result;
}
