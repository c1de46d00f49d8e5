// The running of a program by a front end (see child_run.h).
#include "front_end_kit/child_run.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/installed_program.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace front_end_kit {

namespace {

// The run the input polls, the end watch, the answers and the kill requests reach.
ChildRun *g_active = nullptr;
std::atomic<int> g_signal_number{0};

// A line of the prompt for a window: without the line's terminator.
std::string shown(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

struct ProgressSink : LineSink {
    explicit ProgressSink(vdialog *p, std::function<void(const std::string &)> a)
        : progress_dialog(p), append(std::move(a)) {}
    void progress(int percent) override {
        if (progress_dialog)
            g_progress_update(progress_dialog, static_cast<unsigned>(percent));
    }
    void text(const std::string &text) override { append(text); }
    vdialog *progress_dialog;
    std::function<void(const std::string &)> append;
};

} // namespace

ChildRun::ChildRun(const LineRules &rules, const RunTexts &texts)
    : texts_(texts), reader_(rules), errors_(rules) {}

void ChildRun::append(const std::string &text) {
    if (vdialog *p = progress_dialog())
        g_progress_append_text(p, text.c_str());
}

void ChildRun::open_progress(vdialog *p) {
    vdialog *main = main_dialog();
    if (!progress_placed_ && main) {
        const vrect *root = vwindowGetRect(vwindowGetRoot());
        const vrect *m = vwindowGetRect(main);
        const vrect *own = vwindowGetRect(p);
        if (root && m && own) {
            if (m->x + m->w + own->w <= root->x + root->w)
                vwindowPlace(p, main, vrectPLACE_AFTER, vrectPLACE_TOP);
            else if (m->y - own->h >= root->y)
                vwindowPlace(p, main, vrectPLACE_LEFT, vrectPLACE_BELOW);
            else
                vwindowPlace(p, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
        }
        progress_placed_ = true;
    } else if (!progress_placed_) {
        g_progress_open(p);
        progress_placed_ = true;
        return;
    }
    g_show_raised(p);
}

void ChildRun::show_progress(int percent) {
    if (vdialog *p = progress_dialog())
        g_progress_update(p, static_cast<unsigned>(std::clamp(percent, 0, 100)));
}

void ChildRun::on_signal(int number) {
    switch (number) {
    case 10:
        if (user_signal_is_fault())
            serious_error();
        else
            quit();
        break;
    case 8:
    case 11:
        serious_error();
        break;
    case 13:
        pipe_failed();
        break;
    case 1:
    case 2:
    case 12:
    case 15:
        quit();
        break;
    default:
        break;
    }
}

void ChildRun::announce_question(const char *text) {
    if (question_hook)
        question_hook(text);
}

void ChildRun::set_state(const char *command, bool enabled) {
    g_change_state(vnameInternGlobal(command), vnameInternGlobal(enabled ? "Enabled" : "Disabled"),
                   main_dialog());
}

void ChildRun::close_streams() {
    if (out_polled_)
        g_remove_input(out_);
    if (err_polled_)
        g_remove_input(err_);
    out_polled_ = err_polled_ = false;
    for (int *fd : {&in_, &out_, &err_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

// Writes an answer; a failed write (the program is gone) ends the run.
bool ChildRun::answer(const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            append(std::string("\rwrite() failed: ") + std::strerror(errno) + "\n");
            write_failed();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildRun::answered(const std::string &text) {
    if (!answer(text))
        return;
    state_ = kReading;
    set_state("progress_stop", true);
    // Lines the program wrote after its question, read with it, are examined now; the rest comes
    // with the next poll.
    examine_output(false);
}

void ChildRun::refused_by_user() {
    stop();
    const std::string text =
        std::string("The ") + texts_.lower_noun + " has been terminated at the users request\n";
    g_pop_warning_append(main_dialog(), "%s", text.c_str());
    append(text);
}

int ChildRun::value_answer(vdialog *, const char *text, int accepted, void *) {
    if (!g_active)
        return 1;
    if (accepted && text)
        g_active->answered(std::string(text) + "\n");
    else
        g_active->refused_by_user();
    return 1;
}

void ChildRun::yes_no_answer(int yes, void *) {
    if (g_active)
        g_active->answered(yes ? "YES\n" : "NO\n");
}

int ChildRun::lcb_answer(vdialog *dialog, int lines, int cells, int bands, int accepted) {
    if (!g_active)
        return 1;
    if (!accepted) {
        g_active->refused_by_user();
        return 1;
    }
    if (lines <= 0 || cells <= 0 || bands <= 0) {
        g_pop_warning(dialog, "The integer must be greater than 0\n");
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d\n", lines, cells, bands);
    g_active->answered(text);
    return 1;
}

void ChildRun::ask(Question q) {
    state_ = kWaiting;
    const std::string prompt = shown(reader_.prompt());
    switch (q) {
    case Question::value:
        announce_question(prompt.c_str());
        g_getval_with_default(main_dialog(), prompt.c_str(), "", &value_answer, nullptr);
        break;
    case Question::yes_no:
        announce_question(prompt.c_str());
        g_getyn(progress_dialog(), prompt.c_str(), &yes_no_answer, nullptr);
        break;
    case Question::lines_cells_bands:
        set_state("progress_stop", false);
        announce_question("lines, cells and bands");
        g_getlcb(main_dialog(), &lcb_answer);
        break;
    case Question::none:
        break;
    }
}

// The program closed its output: waits for its end and says how it ended. False while it runs.
bool ChildRun::program_ended() {
    int status = 0;
    errno = 0;
    const ksm_pid r = KSM_waitpid(child_, &status, 5);
    const int wait_error = errno;
    bool error = false;
    if (r == 0) {
        append("Child process still running\n");
        return false;
    }
    if (r < 0 && wait_error != ECHILD) {
        char text[512];
        std::snprintf(text, sizeof text, "waitpid() failed with (%d) waiting for %s\n", wait_error,
                      program().c_str());
        append(text);
        error = true;
    } else if (r < 0 || status == KSM_STILL_ACTIVE) {
        append(texts_.unknown_end);
        error = unknown_end_is_error();
    } else if (status == KSM_FORCED_KILL_STATUS || status == 15) {
        // A forced end, or the kill trap's end: never a success.
        append(std::string(texts_.noun) + " terminated by signal 15\n");
        error = true;
    } else {
        error = status != 0;
    }
    ended_ = true;
    child_ = -1;
    // What is left on standard error.
    std::string rest = errors_.take_rest();
    if (err_ >= 0) {
        const LineRules &rules = reader_.rules();
        std::size_t room = rules.read_size;
        if (rules.carried_takes_room)
            room = rest.size() + 1 < rules.read_size ? rules.read_size - 1 - rest.size() : 0;
        if (room > 0) {
            std::vector<char> buffer(room);
            const ssize_t n = read(err_, buffer.data(), buffer.size());
            if (n > 0)
                rest.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }
    if (!rest.empty()) {
        if (rest.back() != '\n')
            rest += '\n';
        append(rest);
        errors_left(rest);
    }
    report_end(error);
    reader_.message().clear();
    last_error_.clear();
    return true;
}

// Whether the program has ended (not reaped: the end is waited for and reported later).
bool ChildRun::child_gone() const {
    siginfo_t info{};
    return child_ > 0 &&
           (waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid == child_);
}

// Examines what the program wrote, reading more when asked; true when the run has ended
// (finished or halted).
bool ChildRun::read_output(bool read_more) {
    ProgressSink sink(progress_dialog(), [this](const std::string &t) {
        if (!take_text(t))
            append(t);
    });
    Question q = reader_.examine(sink);
    if (q == Question::none && read_more && reader_.room() > 0) {
        std::vector<char> buffer(reader_.room());
        const ssize_t n = read(out_, buffer.data(), buffer.size());
        if (n > 0) {
            reader_.add(buffer.data(), static_cast<std::size_t>(n));
            q = reader_.examine(sink);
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

void ChildRun::examine_output(bool read_more) {
    if (state_ != kReading)
        return;
    if (read_output(read_more)) {
        close_streams();
        if (!finished_)
            state_ = kEnded;
        stop();
    }
}

void ChildRun::output_ready(int) {
    if (g_active)
        g_active->examine_output(true);
}

void ChildRun::end_watch(vtimer *) {
    if (g_active && g_active->state_ == kReading && g_active->child_gone())
        g_active->examine_output(true);
}

void ChildRun::error_ready(int fd) {
    if (g_active)
        g_active->on_error(fd);
}

void ChildRun::on_error(int fd) {
    const std::size_t room = errors_.room();
    if (room == 0)
        return;
    std::vector<char> buffer(room);
    const ssize_t n = read(fd, buffer.data(), room);
    if (n > 0) {
        const std::string lines = errors_.add(buffer.data(), static_cast<std::size_t>(n));
        if (!lines.empty()) {
            append(lines);
            last_error_ = lines;
        }
    } else if (n == 0 && err_polled_) {
        // The program closed its error stream: nothing more to poll for.
        g_remove_input(fd);
        err_polled_ = false;
    }
}

// The start failed: said on the error stream and in a notice, and the dialog is idle again.
void ChildRun::start_failed(const char *reason) {
    std::fprintf(ksm_ReturnStdErr(), "errbuf: %s\n", reason);
    g_pop_warning(main_dialog(), "forkexec failure\n%s", reason);
    append(std::string(reason) + "\n");
    stop();
}

void ChildRun::serious_error() {
    const std::string text =
        std::string("A serious programmatic error has occurred\n Please exit ") +
        texts_.lower_noun + "s\n";
    append(text);
    g_pop_warning(main_dialog(), "%s", text.c_str());
    stop();
}

void ChildRun::pipe_failed() {
    if (child_ <= 0)
        return;
    append(texts_.program_error);
    g_pop_warning(main_dialog(), "%s", texts_.program_error);
    stop();
}

int ChildRun::signal_event(vevent *) {
    const int number = g_signal_number.exchange(0);
    if (g_active)
        g_active->on_signal(number);
    return 1;
}

void ChildRun::kill_request(int number) {
    // The watcher's thread: the action waits for the GUI thread.
    g_signal_number = number;
    if (vevent *ev = g_create_mtclient()) {
        veventSetHandler(ev, &signal_event);
        g_post_mtclient(ev);
    }
}

void ChildRun::start(const std::vector<std::string> &arguments, bool table_of_contents) {
    g_active = this;
    if (vdialog *p = progress_dialog()) {
        open_progress(p);
        g_progress_update(p, 0);
    }
    ended_ = false;
    child_ = -1;
    in_ = out_ = err_ = -1;
    reader_.reset();
    errors_.reset();
    last_error_.clear();
    state_ = kReading;
    finished_ = false;
    table_of_contents_ = table_of_contents;
    append(std::string("Starting ") + texts_.noun + "...\n");
    set_state(texts_.go_command, false);
    set_state("progress_stop", true);
    if (vdialog *p = progress_dialog())
        if (vdialogItem *stop = g_item_plus(p, "progress_stop", __FILE__, __LINE__))
            vdialogItemEnable(stop);

    // Only a program of the installation, by its bare name.
    char *path = nullptr;
    char reason[2046] = "";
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
    const unsigned char failed =
        ksm_forkexecvp_newgroup(&pid, &in_, &out_, &err_, reason, sizeof reason, argv.data());
    std::free(path);
    if (failed) {
        start_failed(reason);
        return;
    }
    child_ = pid;
    if (child_hook)
        child_hook(arguments);
    nonblocking(out_);
    nonblocking(err_);
    out_polled_ = g_add_input(out_, nullptr, &output_ready) >= 0;
    if (!end_watch_) {
        end_watch_ = vtimerCreate();
        vtimerSetPeriod(end_watch_, 0, 200000000);
        vtimerSetNotify(end_watch_, &end_watch);
    }
    vtimerStart(end_watch_);
    err_polled_ = g_add_input(err_, nullptr, &error_ready) >= 0;
}

void ChildRun::stop() {
    if (child_ > 0 && !ended_) {
        // The kill request goes to the program's process group; its kill trap removes what it
        // had written.
        const ksm_pid child = child_;
        const std::string done = table_of_contents_
                                     ? std::string("Table of Contents Displayed Successfully\n")
                                     : std::string(texts_.noun) + " terminated successfully\n";
        if (ksm_kill(-child, 15) == 0) {
            append(done);
        } else {
            int status = 0;
            const ksm_pid r = KSM_waitpid(child, &status, 5);
            append(r < 0    ? std::string("Error in KSM_waitpid\n")
                   : r == 0 ? std::string("Child process still running\n")
                            : done);
        }
        child_ = -1;
    }
    ended_ = true;
    state_ = kEnded;
    if (end_watch_ && vtimerIsActive(end_watch_))
        vtimerStop(end_watch_);
    close_streams();
    set_state(texts_.go_command, true);
    set_state("progress_stop", false);
    // The progress window's own buttons as well: nothing is left to stop, and it can be closed.
    if (vdialog *p = progress_dialog()) {
        if (vdialogItem *stop = g_item_plus(p, "progress_stop", __FILE__, __LINE__))
            vdialogItemDisable(stop);
        if (vdialogItem *close = g_item_plus(p, "progress_close", __FILE__, __LINE__))
            vdialogItemEnable(close);
    }
    reader_.reset();
    errors_.reset();
}

} // namespace front_end_kit
