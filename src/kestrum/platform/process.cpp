#include "kestrum/platform/process.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/platform/threads.h"
#include "process_table.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace kestrum {

ksm_mutex process_table_mutex = {};
ProcessSlot process_slots[KSM_PROCESS_TABLE_SIZE] = {};

namespace {
int slots_ever_used = 0;

// A broken pipe must come back as EPIPE, and a file that may grow no further (a file size
// limit) as EFBIG, not end the process: the write fails and its caller reports it.
__attribute__((constructor)) void ignore_sigpipe() {
    for (int s : {SIGPIPE, SIGXFSZ}) {
        struct sigaction sa {};
        if (sigaction(s, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL)
            signal(s, SIG_IGN);
    }
}

bool child_has_ended(pid_t pid) {
    // Peek without reaping: the slot of a child that ended may be reused.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true; // not our child any more
    return info.si_pid == pid;
}

void put_message(char *msg, int msglen, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void put_message(char *msg, int msglen, const char *format, ...) {
    if (!msg || msglen <= 0)
        return;
    va_list ap;
    va_start(ap, format);
    vsnprintf(msg, static_cast<size_t>(msglen), format, ap);
    va_end(ap);
}

// The words of a null-ended argument list of `caller`, the null after them; false, with the
// message put, when there are 100 or more.
bool collect_words(va_list ap, std::vector<char *> &words, char *msg, int msglen,
                   const char *caller) {
    while (char *w = va_arg(ap, char *)) {
        words.push_back(w);
        if (words.size() >= 100) {
            put_message(msg, msglen, "Too many arguments (%d) in %s()", 100, caller);
            return false;
        }
    }
    words.push_back(nullptr);
    return true;
}

void append_message(char *msg, int msglen, const char *text) {
    if (!msg || msglen <= 0)
        return;
    size_t len = strnlen(msg, static_cast<size_t>(msglen));
    if (len + 1 < static_cast<size_t>(msglen))
        snprintf(msg + len, static_cast<size_t>(msglen) - len, "%s", text);
}

void close_fd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Reads what is waiting on fd, at most cap bytes, without blocking once the first read is done.
std::string read_available(int fd, size_t cap, int first_wait_seconds) {
    std::string text;
    if (!something_toread(fd, first_wait_seconds))
        return text;
    char buf[1024];
    while (text.size() < cap) {
        ssize_t n = read(fd, buf, std::min(sizeof buf, cap - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            break;
    }
    return text;
}

enum class Launch { normal, hidden, newgroup };

ksm_pid exec_child(const char *label, char *const *argv, KsmStartupInfo *startup,
                   KsmProcessInfo *info, char *const *envp);

unsigned char start_child(Launch how, ksm_pid *pid, int *fds[3], char *msg, int msglen,
                          char *const *argv, char *const *envp = nullptr) {
    const char *first = argv && argv[0] ? argv[0] : "";
    if (msg && msglen > 0)
        msg[0] = '\0';
    int child_end[3] = {-1, -1, -1};
    int parent_end[3] = {-1, -1, -1};
    bool new_pipe[3] = {false, false, false};
    auto close_all = [&] {
        for (int i = 0; i < 3; ++i) {
            if (new_pipe[i])
                close_fd(child_end[i]);
            close_fd(parent_end[i]);
        }
    };
    for (int i = 0; i < 3; ++i) {
        if (!fds[i])
            continue;
        if (*fds[i] == -1) {
            int p[2];
            if (win32_pipe(p) != 0) {
                close_all();
                fprintf(ksm_ReturnStdErr(), "pipe() failed. closing pipes\n");
                fprintf(ksm_ReturnStdErr(), "pipe() (for %d) failed\n", i);
                return 1;
            }
            new_pipe[i] = true;
            // The read end goes to whoever reads: the child for its input, else the parent.
            child_end[i] = i == 0 ? p[0] : p[1];
            parent_end[i] = i == 0 ? p[1] : p[0];
        } else {
            child_end[i] = *fds[i];
            parent_end[i] = fcntl(*fds[i], F_DUPFD_CLOEXEC, 3);
            if (parent_end[i] < 0) {
                put_message(msg, msglen, "dup2(%d, %d) for process (%s) failed.\n", *fds[i], i,
                            first);
                char sys[256] = "";
                append_system_error(sys, sizeof sys);
                append_message(msg, msglen, sys);
                close_all();
                return 1;
            }
        }
    }

    KsmStartupInfo startup{};
    win32_fork(&startup);
    startup.std_input = child_end[0];
    startup.std_output = child_end[1];
    startup.std_error = child_end[2];
    if (!fds[0] && !fds[1] && !fds[2])
        startup.flags &= ~0x100u;
    if (how == Launch::hidden)
        startup.show = 0;
    if (how == Launch::newgroup)
        startup.flags |= 0x200u; // our own mark: a new process group

    KsmProcessInfo info{};
    ksm_pid handle = exec_child(first, argv, &startup, &info, envp ? envp : environ);
    if (handle == -1) {
        int saved = errno;
        put_message(msg, msglen, "exec() failed on %s", first);
        char sys[256] = "";
        errno = saved;
        append_system_error(sys, sizeof sys);
        append_message(msg, msglen, sys);
        close_all();
        return 1;
    }
    *pid = handle;
    for (int i = 0; i < 3; ++i) {
        if (!fds[i])
            continue;
        if (new_pipe[i]) {
            close_fd(child_end[i]);
        } else {
            // The caller's descriptor is replaced by parent_end; one descriptor given for two
            // streams is closed once.
            bool closed_before = false;
            for (int j = 0; j < i; ++j)
                closed_before |= fds[j] && !new_pipe[j] && child_end[j] == child_end[i];
            if (!closed_before)
                close(child_end[i]);
        }
        *fds[i] = parent_end[i];
        map_fd2handle(parent_end[i], parent_end[i], handle);
    }
    return 0;
}

// The slot is looked up again at the reaping: while the wait went on, the slot of the ended
// child may have been given to a new child (a full table reuses the slots of ended children).
ksm_pid reap(pid_t pid, int wait_status, int *status) {
    if (status)
        *status = exit_status_from_wait(wait_status);
    free_pid_table_entry(pid);
    return pid;
}

// Several threads may wait for one child, as for a process handle: the kill-request watcher
// ends the children it passes a request on to while a batch script waits for its program, for
// example. The child is reaped by one of them only; its wait status stays here for the others,
// which find the child gone. Reaping and keeping the status happen under one lock, so a waiter
// that finds the child gone always finds its status kept.
std::mutex reaping_lock;
struct Reaped {
    pid_t pid;
    int wait_status;
};
constexpr size_t kKeptStatuses = 64;
Reaped reaped[kKeptStatuses] = {};
size_t reaped_next = 0;

// The status kept for `pid`, the latest first; false when none is.
bool kept_status(pid_t pid, int *wait_status) {
    for (size_t k = 1; k <= kKeptStatuses; ++k) {
        const Reaped &r = reaped[(reaped_next + kKeptStatuses - k) % kKeptStatuses];
        if (r.pid == pid) {
            *wait_status = r.wait_status;
            return true;
        }
    }
    return false;
}

// Whether child `pid` has ended, waiting for its end when `block`: 1 with its wait status in
// *ws when it was reaped here, 2 when another waiter reaped it (its table slot is free already),
// 0 while it runs, -1 when it is no child of ours and no waiter here reaped it.
int collect_child(pid_t pid, int *ws, bool block) {
    for (;;) {
        siginfo_t info{};
        const int r =
            waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
        if (r != 0 && errno == EINTR)
            continue;
        if (r == 0 && info.si_pid != pid)
            return 0; // still running
        std::lock_guard<std::mutex> hold(reaping_lock);
        if (r == 0) {
            int s = 0;
            pid_t w;
            while ((w = waitpid(pid, &s, WNOHANG)) < 0 && errno == EINTR) {
            }
            if (w == pid) {
                reaped[reaped_next] = Reaped{pid, s};
                reaped_next = (reaped_next + 1) % kKeptStatuses;
                *ws = s;
                return 1;
            }
        }
        return kept_status(pid, ws) ? 2 : -1;
    }
}

// Children started without waiting: nobody waits for them, so the reaper thread reaps them as
// they end and frees their table slots. The list is plain heap data that outlives the static
// objects, as the reaper thread may run while the process exits.
ksm_mutex detached_mutex = {};
std::vector<pid_t> *detached = nullptr;
int detached_reaper = 0; // its reaper key; -1 while it is being registered

void reap_detached(void *) {
    int finished_reaper = 0;
    {
        MutexGuard g(detached_mutex);
        if (!detached)
            return;
        for (size_t i = 0; i < detached->size();) {
            pid_t pid = (*detached)[i];
            int ws = 0;
            if (collect_child(pid, &ws, false) != 0) {
                free_pid_table_entry(pid);
                (*detached)[i] = detached->back();
                detached->pop_back();
            } else {
                ++i;
            }
        }
        if (detached->empty() && detached_reaper > 0) {
            finished_reaper = detached_reaper;
            detached_reaper = 0;
        }
    }
    if (finished_reaper)
        ksm_thread_delete_reaper(finished_reaper);
}

void reap_when_ended(ksm_pid pid) {
    bool start_reaper = false;
    {
        MutexGuard g(detached_mutex);
        if (!detached)
            detached = new std::vector<pid_t>;
        detached->push_back(static_cast<pid_t>(pid));
        if (detached_reaper == 0) {
            detached_reaper = -1;
            start_reaper = true;
        }
    }
    // Registered without holding the list's lock: the reaper thread takes that lock inside its
    // own.
    if (start_reaper) {
        int key = ksm_thread_add_reaper(reap_detached, nullptr);
        MutexGuard g(detached_mutex);
        detached_reaper = key;
    }
}

} // namespace

bool process_table_add(pid_t pid) {
    MutexGuard g(process_table_mutex);
    int index = -1;
    if (slots_ever_used < KSM_PROCESS_TABLE_SIZE) {
        index = slots_ever_used++;
    } else {
        for (int i = 0; i < KSM_PROCESS_TABLE_SIZE; ++i) {
            const ProcessSlot &s = process_slots[i];
            if (s.handle == 0 || child_has_ended(static_cast<pid_t>(s.pid))) {
                index = i;
                break;
            }
        }
    }
    if (index < 0)
        return false;
    process_slots[index] = ProcessSlot{static_cast<uint32_t>(pid), static_cast<ksm_pid>(pid)};
    return true;
}

int process_table_find(ksm_pid handle) {
    if (handle <= 0)
        return -1;
    MutexGuard g(process_table_mutex);
    for (int i = 0; i < KSM_PROCESS_TABLE_SIZE; ++i)
        if (process_slots[i].handle == handle)
            return i;
    return -1;
}

int exit_status_from_wait(int wait_status) {
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        if (sig == SIGTERM)
            return 15;
        if (sig == SIGKILL)
            return KSM_FORCED_KILL_STATUS;
        return 128 + sig;
    }
    return KSM_STILL_ACTIVE;
}

void reset_child_signals_attr(void *attr_ptr) {
    auto *attr = static_cast<posix_spawnattr_t *>(attr_ptr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGXFSZ, SIGTERM, SIGUSR1, SIGFPE})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(attr, &defaults);
}

} // namespace kestrum

using namespace kestrum;

extern "C" {

int win32_fork(KsmStartupInfo *startup) {
    if (!startup)
        return -1;
    startup->flags = 0x101;
    startup->show = 1;
    startup->std_input = STDIN_FILENO;
    startup->std_output = STDOUT_FILENO;
    startup->std_error = STDERR_FILENO;
    return 0;
}

int win32_pipe(int *handles) {
    if (!handles || pipe2(handles, O_CLOEXEC) != 0)
        return -1;
    return 0;
}

int win32_dup2(int handle) {
    int d = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (d < 0)
        return -1;
    close(d);
    return 0;
}

} // extern "C"

namespace kestrum {
namespace {

ksm_pid exec_child(const char *label, char *const *argv, KsmStartupInfo *startup,
                   KsmProcessInfo *info, char *const *envp) {
    if (!argv || !argv[0]) {
        fprintf(ksm_ReturnStdErr(), "win32_exec: No executable name specified.\n");
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    reset_child_signals_attr(&attr);
    if (startup && (startup->flags & 0x200u)) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    if (startup && (startup->flags & 0x100u)) {
        int ends[3] = {startup->std_input, startup->std_output, startup->std_error};
        for (int i = 0; i < 3; ++i)
            if (ends[i] >= 0 && ends[i] != i)
                posix_spawn_file_actions_adddup2(&actions, ends[i], i);
    }
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        char text[600];
        if (rc == ENOENT)
            snprintf(text, sizeof text, "Could not find file %s in path", argv[0]);
        else
            snprintf(text, sizeof text, "win32_exec: Could not open process: %s",
                     label ? label : argv[0]);
        errno = rc;
        win32_error(1, text);
        errno = rc;
        return -1;
    }
    if (info) {
        info->process = pid;
        info->process_id = pid;
    }
    if (!process_table_add(pid))
        ksm_message_box("Could not allocate process information", "pid_add_new", KSM_MB_ICONERROR);
    return pid;
}

} // namespace
} // namespace kestrum

extern "C" {

ksm_pid win32_exec(const char *label, char *const *argv, KsmStartupInfo *startup,
                   KsmProcessInfo *info) {
    return exec_child(label, argv, startup, info, environ);
}

unsigned char ksm_forkexecvp(ksm_pid *pid, int *in, int *out, int *err, char *msg, int msglen,
                             char *const *argv) {
    int *fds[3] = {in, out, err};
    return start_child(Launch::normal, pid, fds, msg, msglen, argv);
}

unsigned char ksm_forkexecvpe(ksm_pid *pid, int *in, int *out, int *err, char *msg, int msglen,
                              char *const *argv, char *const *envp) {
    int *fds[3] = {in, out, err};
    return start_child(Launch::normal, pid, fds, msg, msglen, argv, envp);
}

unsigned char ksm_forkexecvp_hidden(ksm_pid *pid, int *in, int *out, int *err, char *msg,
                                    int msglen, char *const *argv) {
    int *fds[3] = {in, out, err};
    return start_child(Launch::hidden, pid, fds, msg, msglen, argv);
}

unsigned char ksm_forkexecvp_newgroup(ksm_pid *pid, int *in, int *out, int *err, char *msg,
                                      int msglen, char *const *argv) {
    int *fds[3] = {in, out, err};
    return start_child(Launch::newgroup, pid, fds, msg, msglen, argv);
}

unsigned char ksm_forkexec(ksm_pid *pid, int *in, int *out, int *err, char *msg, int msglen, ...) {
    std::vector<char *> words;
    va_list ap;
    va_start(ap, msglen);
    const bool fits = collect_words(ap, words, msg, msglen, "ksm_forkexec");
    va_end(ap);
    return fits ? ksm_forkexecvp(pid, in, out, err, msg, msglen, words.data()) : 1;
}

// The wait itself: the raw wait status of an ended child in *ws.
static ksm_pid wait_for_child(ksm_pid pid, int *ws_out, int *status, int seconds) {
    // -1 (what a failed start leaves), 0 and negative ids would wait for any child or a whole
    // group, reaping children that others wait for: no child of ours has such an id.
    if (pid <= 0)
        return -1;
    const auto p = static_cast<pid_t>(pid);
    int ws = 0;
    const auto ended = [&](int how) {
        *ws_out = ws;
        if (how == 1)
            return reap(p, ws, status);
        if (status)
            *status = exit_status_from_wait(ws);
        return pid;
    };
    if (seconds < 0) {
        const int r = collect_child(p, &ws, true);
        return r > 0 ? ended(r) : -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        const int r = collect_child(p, &ws, false);
        if (r > 0)
            return ended(r);
        if (r < 0)
            return -1;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            if (status)
                *status = KSM_STILL_ACTIVE;
            return 0;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(step, deadline - now));
        step = std::min(step * 2, std::chrono::milliseconds(50));
    }
}

ksm_pid KSM_waitpid(ksm_pid pid, int *status, int seconds) {
    int ws = 0;
    return wait_for_child(pid, &ws, status, seconds);
}

ksm_pid KSM_waitpid_signal(ksm_pid pid, int *status, int *signal, int seconds) {
    int ws = 0;
    const ksm_pid r = wait_for_child(pid, &ws, status, seconds);
    if (signal)
        *signal = r > 0 && WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
    if (r > 0 && status && WIFEXITED(ws))
        *status = WEXITSTATUS(ws); // the program's own code, 99 and 15 included
    return r;
}

bool child_done(ksm_pid pid, int *status, int seconds) {
    return KSM_waitpid(pid, status, seconds) != 0;
}

static std::string child_report_text(int *err_fd) {
    std::string text;
    if (err_fd && *err_fd >= 0) {
        text = read_available(*err_fd, 1023, 1);
        close(*err_fd);
        *err_fd = -1;
    }
    return text;
}

static const char *report_format(int status, int &number) {
    if (status == KSM_FORCED_KILL_STATUS) {
        number = 15;
        return "%s terminated by signal: %d\n%s";
    }
    number = status;
    if (status == KSM_STILL_ACTIVE || status == 15)
        return "%s exited with unknown exit code: %d\n%s";
    return "%s exited with status: %d\n%s";
}

int report_as_internal_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = kestrum::text::vformat_text(format, ap);
    va_end(ap);
    return kss_error::internal_error(text.c_str());
}

int report_child_error2(int *err_fd, int status, const char *label, ksm_report_func report) {
    std::string text = child_report_text(err_fd);
    if (!report)
        return 0;
    int number = 0;
    const char *format = report_format(status, number);
    return report(format, label ? label : "Child process", number, text.c_str());
}

int PE_report_child_error2(int *err_fd, int status, const char *label, ksm_pe_report_func report,
                           void *user) {
    std::string text = child_report_text(err_fd);
    if (!report)
        return 0;
    int number = 0;
    const char *format = report_format(status, number);
    return report(user, format, label ? label : "Child process", number, text.c_str());
}

int ksm_run_cmd(char *msg, int msglen, ...) {
    std::vector<char *> words;
    va_list ap;
    va_start(ap, msglen);
    const bool fits = collect_words(ap, words, msg, msglen, "ksm_run_cmd");
    va_end(ap);
    if (!fits)
        return 1;
    if (words.size() == 1) { // the null alone
        put_message(msg, msglen, "exec() failed on %s", "");
        return 1;
    }
    int in = -1, out = -1, err = -1;
    ksm_pid pid = 0;
    if (ksm_forkexecvp(&pid, &in, &out, &err, msg, msglen, words.data()) != 0)
        return 1;
    // Nothing is fed to the child: it sees the end of its input at once.
    close_fd(in);

    // Both output pipes are drained while the child runs, so that it never blocks on a full
    // pipe; its output is discarded and the start of its error output kept for the message.
    std::string errtext;
    int status = 0;
    ksm_pid done = 0;
    char buf[4096];
    while (out >= 0 || err >= 0) {
        pollfd p[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int n = poll(p, 2, 100);
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2 && n > 0; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
                continue;
            int &fd = i == 0 ? out : err;
            ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0) {
                if (i == 1 && errtext.size() < 1023)
                    errtext.append(buf,
                                   std::min<size_t>(static_cast<size_t>(r), 1023 - errtext.size()));
            } else if (r == 0 || errno != EINTR) {
                close_fd(fd);
            }
        }
        if (n == 0) {
            // A grandchild may hold the pipes open after the child has gone.
            done = KSM_waitpid(pid, &status, 0);
            if (done != 0)
                break;
        }
    }
    if (done == 0)
        done = KSM_waitpid(pid, &status, -1);
    if (done == -1) {
        put_message(msg, msglen, "waitpid() failed in ksm_run_cmd()");
        char sys[256] = "";
        append_system_error(sys, sizeof sys);
        append_message(msg, msglen, sys);
        close_fd(out);
        close_fd(err);
        return 1;
    }
    if (status == 0) {
        close_fd(out);
        close_fd(err);
        return 0;
    }
    if (status == KSM_FORCED_KILL_STATUS) {
        put_message(msg, msglen, "%s terminated by signal: %d", words[0], 15);
    } else if (status == KSM_STILL_ACTIVE || status == 15) {
        put_message(msg, msglen, "%s exited with unknown status: %d", words[0], status);
    } else {
        if (err >= 0 && errtext.size() < 1023)
            errtext += read_available(err, 1023 - errtext.size(), 1);
        put_message(msg, msglen, "%s exited with status %d", words[0], status);
        if (!errtext.empty()) {
            append_message(msg, msglen, "\n");
            append_message(msg, msglen, errtext.c_str());
        }
    }
    close_fd(out);
    close_fd(err);
    return 1;
}

int ksm_system(const char *command, char *msg, int msglen, int nowait) {
    if (msg && msglen > 0)
        msg[0] = '\0';
    int argc = 0;
    char **argv = nullptr;
    if (!command || ksm_build_args(&argc, &argv, command) != 0 || argc == 0) {
        ksm_free_args(argc, argv);
        put_message(msg, msglen, "Cannot run command: %s", command ? command : "(null)");
        return 1;
    }
    ksm_pid pid = 0;
    bool failed = ksm_forkexecvp(&pid, nullptr, nullptr, nullptr, msg, msglen, argv) != 0;
    if (!failed && nowait)
        reap_when_ended(pid);
    if (!failed && !nowait) {
        int status = 0;
        if (KSM_waitpid(pid, &status, -1) == -1) {
            failed = true;
            put_message(msg, msglen, "waitpid() failed on %s", argv[0]);
        } else if (status != 0) {
            // The caller must learn that the command failed.
            put_message(msg, msglen, "%s exited with status %d", argv[0], status);
            ksm_free_args(argc, argv);
            return 1;
        }
    }
    if (failed) {
        char sys[256] = "";
        append_system_error(sys, sizeof sys);
        append_message(msg, msglen, "\n");
        append_message(msg, msglen, sys);
    }
    ksm_free_args(argc, argv);
    return failed ? 1 : 0;
}

void ksm_kill_current_process(int exit_code) {
    _exit(exit_code);
}

int debug_rlimit(void) {
    return 0;
}

int win32_handle2pid(ksm_pid pid) {
    MutexGuard g(process_table_mutex);
    int i = process_table_find(pid);
    return i < 0 ? -1 : static_cast<int>(process_slots[i].pid);
}

void free_pid_table_entry(ksm_pid pid) {
    MutexGuard g(process_table_mutex);
    int i = process_table_find(pid);
    if (i >= 0)
        process_slots[i] = ProcessSlot{0, 0};
}

} // extern "C"
