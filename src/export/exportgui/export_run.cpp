// Running an export program: started in a process group of its own with pipes on its three
// standard streams, its protocol lines turned into progress, messages and questions, the user's
// answers written back, stopped on request, and its end reported plainly: only a status of 0 is
// a success.
#include "exportgui.h"
#include "protocol.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/process.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace exportgui {

namespace {

enum State { kEnded = 0, kReading = 1, kWaiting = 2 };

struct Run {
    ksm_pid child = -1;
    bool ended = true;
    int in = -1, out = -1, err = -1;
    bool out_polled = false, err_polled = false;
    int state = kEnded;
    bool table_of_contents = false;
    bool finished = false;
    ProtocolReader reader;
    ErrorLines errors;
    std::string last_error;
};

Run g_run;
// The input poll tells of an ended program only when it ended by itself, not killed: a program
// that ends with 15 or 99 is noticed by this watch.
vtimer *g_end_watch = nullptr;
const ProbeHooks *g_hooks = nullptr;
std::atomic<int> g_signal_number{0};

vdialog *progress() {
    return front_end().progress;
}

void append(const std::string &text) {
    if (progress())
        g_progress_append_text(progress(), text.c_str());
}

void set_state(const char *command, bool enabled) {
    g_change_state(vnameInternGlobal(command), vnameInternGlobal(enabled ? "Enabled" : "Disabled"),
                   front_end().main);
}

struct ProgressSink : LineSink {
    void progress(int percent) override {
        if (exportgui::progress())
            g_progress_update(exportgui::progress(), static_cast<unsigned>(percent));
    }
    void text(const std::string &text) override { append(text); }
};

void close_streams() {
    if (g_run.out_polled)
        g_remove_input(g_run.out);
    if (g_run.err_polled)
        g_remove_input(g_run.err);
    g_run.out_polled = g_run.err_polled = false;
    for (int *fd : {&g_run.in, &g_run.out, &g_run.err})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

// A line of the prompt for a window: without the line's terminator.
std::string shown(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void examine_output(bool read_more);

void pipe_failed();

// Writes an answer; a failed write (the program is gone) stops the export.
bool answer(const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(g_run.in, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            append(std::string("\rwrite() failed: ") + std::strerror(errno) + "\n");
            pipe_failed();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void answered(const std::string &text) {
    if (!answer(text))
        return;
    g_run.state = kReading;
    set_state("progress_stop", true);
    // Lines the program wrote after its question, read with it, are examined now; the rest comes
    // with the next poll.
    examine_output(false);
}

void refused_by_user() {
    stop_export();
    const char *text = "The export has been terminated at the users request\n";
    g_pop_warning_append(front_end().main, "%s", text);
    append(text);
}

int value_answer(vdialog *, const char *text, int accepted, void *) {
    if (accepted && text)
        answered(std::string(text) + "\n");
    else
        refused_by_user();
    return 1;
}

void yes_no_answer(int yes, void *) {
    answered(yes ? "YES\n" : "NO\n");
}

int lcb_answer(vdialog *dialog, int lines, int cells, int bands, int accepted) {
    if (!accepted) {
        refused_by_user();
        return 1;
    }
    if (lines <= 0 || cells <= 0 || bands <= 0) {
        g_pop_warning(dialog, "The integer must be greater than 0\n");
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d\n", lines, cells, bands);
    answered(text);
    return 1;
}

void ask(Question q) {
    g_run.state = kWaiting;
    const std::string prompt = shown(g_run.reader.prompt());
    switch (q) {
    case Question::value:
        announce_question(prompt.c_str());
        g_getval_with_default(front_end().main, prompt.c_str(), "", &value_answer, nullptr);
        break;
    case Question::yes_no:
        announce_question(prompt.c_str());
        g_getyn(progress(), prompt.c_str(), &yes_no_answer, nullptr);
        break;
    case Question::lines_cells_bands:
        set_state("progress_stop", false);
        announce_question("lines, cells and bands");
        g_getlcb(front_end().main, &lcb_answer);
        break;
    case Question::none:
        break;
    }
}

// How the program ended, when it has: an error (true) or a success.
void report_end(bool error) {
    vdialog *over = progress();
    std::string &message = g_run.reader.message();
    if (error) {
        const char *halted = "Export Halted with ERRORS\n";
        g_pop_warning(over, "%s%s", message.c_str(), halted);
        append(halted);
    } else if (g_run.table_of_contents) {
        const char *text = "Table of Contents Displayed Successfully\n";
        g_pop_warning(front_end().main, "%s%s", message.c_str(), text);
        append(text);
        g_run.finished = true;
    } else {
        const char *text = "Export Finished \n";
        g_pop_warning(front_end().main, "%s", text);
        append(text);
        g_run.finished = true;
    }
    message.clear();
    g_run.last_error.clear();
}

// The program closed its output: waits for its end and says how it ended. False while it runs.
bool program_ended() {
    int status = 0;
    errno = 0;
    const ksm_pid r = KSM_waitpid(g_run.child, &status, 5);
    const int wait_error = errno;
    bool error = false;
    if (r == 0) {
        append("Child process still running\n");
        return false;
    }
    if (r < 0 && wait_error != ECHILD) {
        char text[512];
        std::snprintf(text, sizeof text, "waitpid() failed with (%d) waiting for %s\n", wait_error,
                      front_end().settings.program.c_str());
        append(text);
        error = true;
    } else if (r < 0 || status == KSM_STILL_ACTIVE) {
        // Nothing is known of how it ended: not a success.
        append("Export finished, No information available on Export status\n");
        error = true;
    } else if (status == KSM_FORCED_KILL_STATUS || status == 15) {
        // A forced end, or the kill trap's end: never a success.
        append("Export terminated by signal 15\n");
        error = true;
    } else {
        error = status != 0;
    }
    g_run.ended = true;
    g_run.child = -1;
    // What is left on standard error.
    std::string rest = g_run.errors.take_rest();
    if (g_run.err >= 0) {
        char buffer[kReadSize + 1];
        const std::size_t room = kReadSize;
        const ssize_t n = room ? read(g_run.err, buffer, room) : 0;
        if (n > 0)
            rest.append(buffer, static_cast<std::size_t>(n));
    }
    if (!rest.empty()) {
        if (rest.back() != '\n')
            rest += '\n';
        append(rest);
    }
    report_end(error);
    return true;
}

// Whether the program has ended (not reaped: the end is waited for and reported later).
bool child_gone() {
    siginfo_t info{};
    return g_run.child > 0 && (waitid(P_PID, static_cast<id_t>(g_run.child), &info,
                                      WEXITED | WNOHANG | WNOWAIT) != 0 ||
                               info.si_pid == g_run.child);
}

// Examines what the program wrote, reading more when asked; true when the export has ended
// (finished or halted).
bool read_output(bool read_more) {
    ProgressSink sink;
    Question q = g_run.reader.examine(sink);
    if (q == Question::none && read_more && g_run.reader.room() > 0) {
        char buffer[kReadSize + 1];
        const ssize_t n = read(g_run.out, buffer, g_run.reader.room());
        if (n > 0) {
            g_run.reader.add(buffer, static_cast<std::size_t>(n));
            q = g_run.reader.examine(sink);
        } else if (n == 0 || (errno != EINTR && child_gone())) {
            // Closed, or nothing more while the program has ended (a child of its own may hold
            // the pipe open).
            return program_ended();
        }
    }
    if (q != Question::none)
        ask(q);
    return false;
}

void examine_output(bool read_more) {
    if (g_run.state != kReading)
        return;
    if (read_output(read_more)) {
        close_streams();
        if (!g_run.finished)
            g_run.state = kEnded;
        stop_export();
    }
}

void on_output(int) {
    examine_output(true);
}

void end_watch(vtimer *) {
    if (g_run.state == kReading && child_gone())
        examine_output(true);
}

void on_error(int fd) {
    const std::size_t room = g_run.errors.room();
    if (room == 0)
        return;
    char buffer[kReadSize + 1];
    const ssize_t n = read(fd, buffer, room);
    if (n > 0) {
        const std::string lines = g_run.errors.add(buffer, static_cast<std::size_t>(n));
        if (!lines.empty()) {
            append(lines);
            g_run.last_error = lines;
        }
    } else if (n == 0 && g_run.err_polled) {
        // The program closed its error stream: nothing more to poll for.
        g_remove_input(fd);
        g_run.err_polled = false;
    }
}

void nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The start failed: said on the error stream and in a notice, and the dialog is idle again.
void start_failed(const char *reason) {
    std::fprintf(ksm_ReturnStdErr(), "errbuf: %s\n", reason);
    g_pop_warning(front_end().main, "forkexec failure\n%s", reason);
    append(std::string(reason) + "\n");
    stop_export();
}

// The action of a kill request, in the GUI thread.
int signal_event(vevent *) {
    const int number = g_signal_number.exchange(0);
    switch (number) {
    case 8:
    case 11: {
        const char *text = "A serious programmatic error has occurred\n Please exit exports\n";
        append(text);
        g_pop_warning(front_end().main, "%s", text);
        stop_export();
        break;
    }
    case 13:
        pipe_failed();
        break;
    case 1:
    case 2:
    case 10: // a kill request (SIGTERM) as the core library's watcher hands it on
    case 12:
    case 15:
        quit();
        break;
    default:
        break;
    }
    return 1;
}

// The program's end of a pipe is gone while it runs.
void pipe_failed() {
    if (g_run.child <= 0)
        return;
    const char *text = "Error detected from export program\n";
    append(text);
    g_pop_warning(front_end().main, "%s", text);
    stop_export();
}

} // namespace

void set_probe_hooks(const ProbeHooks *hooks) {
    g_hooks = hooks;
}

void announce_question(const char *text) {
    if (g_hooks && g_hooks->question)
        g_hooks->question(text);
}

bool export_running() {
    return !g_run.ended;
}

bool export_question_open() {
    return g_run.state == kWaiting;
}

void start_export(const std::vector<std::string> &arguments, bool table_of_contents) {
    if (progress()) {
        g_progress_open(progress());
        g_progress_update(progress(), 0);
    }
    g_run.ended = false;
    g_run.child = -1;
    g_run.in = g_run.out = g_run.err = -1;
    g_run.reader.reset();
    g_run.errors.reset();
    g_run.last_error.clear();
    g_run.state = kReading;
    g_run.finished = false;
    g_run.table_of_contents = table_of_contents;
    append("Starting Export...\n");
    set_state("go_exportgui", false);
    set_state("progress_stop", true);

    // Only a program of the installation, by its bare name.
    char *path = nullptr;
    char reason[2046] = "";
    if (front_end().settings.debug > 0) {
        FILE *err = ksm_ReturnStdErr();
        if (front_end().settings.has_mode)
            std::fprintf(err, "arc version %d\n", std::atoi(front_end().settings.version.c_str()));
        std::fprintf(err, "ksm_forkexecvp(");
        for (const std::string &word : arguments)
            std::fprintf(err, " %s", word.c_str());
        std::fprintf(err, ")\n");
        std::fflush(err);
    }
    if (KSM_find_menu_program(arguments[0].c_str(), &path, reason, sizeof reason) != 0 || !path) {
        start_failed(reason);
        return;
    }
    std::vector<char *> argv;
    argv.push_back(path);
    for (std::size_t i = 1; i < arguments.size(); ++i)
        argv.push_back(const_cast<char *>(arguments[i].c_str()));
    argv.push_back(nullptr);
    ksm_pid pid = -1;
    const unsigned char failed = ksm_forkexecvp_newgroup(&pid, &g_run.in, &g_run.out, &g_run.err,
                                                         reason, sizeof reason, argv.data());
    std::free(path);
    if (failed) {
        start_failed(reason);
        return;
    }
    g_run.child = pid;
    if (g_hooks && g_hooks->child)
        g_hooks->child(arguments);
    nonblocking(g_run.out);
    nonblocking(g_run.err);
    g_run.out_polled = g_add_input(g_run.out, nullptr, &on_output) >= 0;
    if (!g_end_watch) {
        g_end_watch = vtimerCreate();
        vtimerSetPeriod(g_end_watch, 0, 200000000);
        vtimerSetNotify(g_end_watch, &end_watch);
    }
    vtimerStart(g_end_watch);
    g_run.err_polled = g_add_input(g_run.err, nullptr, &on_error) >= 0;
}

void stop_export() {
    if (g_run.child > 0 && !g_run.ended) {
        // The kill request goes to the program's process group; its kill trap removes what it
        // had written.
        const ksm_pid child = g_run.child;
        const char *done = g_run.table_of_contents ? "Table of Contents Displayed Successfully\n"
                                                   : "Export terminated successfully\n";
        if (ksm_kill(-child, 15) == 0) {
            append(done);
        } else {
            int status = 0;
            const ksm_pid r = KSM_waitpid(child, &status, 5);
            append(r < 0    ? "Error in KSM_waitpid\n"
                   : r == 0 ? "Child process still running\n"
                            : done);
        }
        g_run.child = -1;
    }
    g_run.ended = true;
    g_run.state = kEnded;
    if (g_end_watch && vtimerIsActive(g_end_watch))
        vtimerStop(g_end_watch);
    close_streams();
    set_state("go_exportgui", true);
    set_state("progress_stop", false);
    g_run.reader.reset();
    g_run.errors.reset();
}

void kill_request_handler(int number) {
    // The watcher's thread: the action waits for the GUI thread.
    g_signal_number = number;
    if (vevent *ev = g_create_mtclient()) {
        veventSetHandler(ev, &signal_event);
        g_post_mtclient(ev);
    }
}

} // namespace exportgui
