// The link runner of a window: started from KSMBIN's private folder with three pipes, written to
// (continuing after short writes, replaced a bounded number of times when found dead on a broken
// pipe), checked without blocking for its "LINK_END" reply, and stopped: asked to end, killed when
// it outlives its wait, and always reaped.

#include "dlinks.h"
#include "engine_internal.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/algorithm.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr const char *kRunnerName = "dl_runner";
constexpr int kStopWaitSeconds = 10;
constexpr int kBrokenPipeWaitSeconds = 10;
constexpr int kMaxRestarts = 3;

// Exit status of the last runner waited for (engine-wide).
int g_last_status = 0;

void close_fd(int32_t &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void close_pipes(KSMroam_info *rinfo) {
    close_fd(rinfo->runner_out);
    close_fd(rinfo->runner_in);
    close_fd(rinfo->runner_err);
}

// The runner was reaped: its id may now be another process's.
void forget_runner(KSMroam_info *rinfo) {
    rinfo->runner_pid = -1;
}

void vector_done(KSMroam_info *rinfo) {
    rinfo->links_running = 0;
    ksmde_cb_info(ROAMCB_VECTOR_DONE, rinfo);
}

} // namespace

extern "C" {

int KSMroam_link_runner_error(const char *format, ...) {
    (void)format;
    va_list ap;
    va_start(ap, format);
    (void)va_arg(ap, const char *); // label
    (void)va_arg(ap, int);          // status
    const char *text = va_arg(ap, const char *);
    va_end(ap);
    ksmde_cb_error(ROAM_FAIL_VECTOR, nullptr, text, 0);
    return 0;
}

bool KSMroam_start_link_runner(KSMroam_info *rinfo) {
    if (rinfo->runner_started)
        return true;
    const char *bin = std::getenv("KSMBIN");
    if (bin == nullptr || *bin == '\0')
        return false;
    // The runner is the suite's own program, in KSMBIN's private folder where no data names it.
    const std::string program = std::string(bin) + "/private/" + kRunnerName;
    close_pipes(rinfo);

    const Algorithm *alg = rinfo->alg;
    const double dpi_x = alg != nullptr ? alg->DotsPerInchAcross : 0.0;
    const double dpi_y = alg != nullptr ? alg->DotsPerInchDown : 0.0;
    const long window = ksmde_link_window_id(rinfo), roam = ksmde_link_roam_id(rinfo);
    char args[12][64];
    std::snprintf(args[0], sizeof args[0], "%ld", window);
    std::snprintf(args[1], sizeof args[1], "%ld", roam);
    std::snprintf(args[2], sizeof args[2], "%ld", long{rinfo->origin.x});
    std::snprintf(args[3], sizeof args[3], "%ld", long{rinfo->origin.y} + rinfo->height);
    std::snprintf(args[4], sizeof args[4], "%ld", long{rinfo->origin.x} + rinfo->width);
    std::snprintf(args[5], sizeof args[5], "%ld", long{rinfo->origin.y});
    std::snprintf(args[6], sizeof args[6], "%lf", dpi_x);
    std::snprintf(args[7], sizeof args[7], "%lf", dpi_y);
    std::snprintf(args[8], sizeof args[8], "%ld", long{rinfo->width});
    std::snprintf(args[9], sizeof args[9], "%ld", long{rinfo->height});
    std::snprintf(args[10], sizeof args[10], "DIB%ld_%ld", window, roam);
    std::snprintf(args[11], sizeof args[11], "%d", static_cast<int>(getpid()));

    int in = -1, out = -1, err = -1;
    ksm_pid pid = -1;
    char msg[512] = "";
    if (ksm_forkexec(&pid, &in, &out, &err, msg, static_cast<int>(sizeof msg), program.c_str(), "0",
                     args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7],
                     args[8], args[9], args[10], args[11], static_cast<char *>(nullptr)) != 0) {
        ksmde_cb_error(ROAM_FAIL_GSVEC_RUN, nullptr, msg, 0);
        return false;
    }
    rinfo->runner_pid = pid;
    rinfo->runner_in = in;
    rinfo->runner_out = out;
    rinfo->runner_err = err;
    rinfo->runner_started = 1;
    return true;
}

bool KSMroam_check_link_runner(KSMroam_info *rinfo, int seconds, const char *label) {
    if (rinfo->runner_pid == -1)
        return false;
    int status = 0;
    const ksm_pid pid = static_cast<ksm_pid>(rinfo->runner_pid);
    const ksm_pid done = KSM_waitpid(pid, &status, seconds);
    if (done == -1) {
        char text[1024];
        std::snprintf(text, sizeof text, "waitpid() failed waiting for %s (%s)", kRunnerName,
                      label);
        append_system_error(text, sizeof text);
        ksmde_cb_error(ROAM_FAIL_GSVEC_TIMEOUT, nullptr, text, 0);
        rinfo->runner_started = 0;
        free_pid_table_entry(pid);
        forget_runner(rinfo);
        return false;
    }
    if (done == 0)
        return true;
    forget_runner(rinfo);
    g_last_status = status;
    if (status == KSM_STILL_ACTIVE || status == KSM_FORCED_KILL_STATUS || status == 15)
        return true;
    rinfo->runner_started = 0;
    if (status == 0)
        return true;
    report_child_error2(&rinfo->runner_err, status, kRunnerName, KSMroam_link_runner_error);
    return false;
}

long KSMroam_write_link_runner(KSMroam_info *rinfo, const char *bytes, size_t length, int retry) {
    auto fail = [&]() {
        const std::string text(bytes, length);
        ksmde_cb_error(ROAM_FAIL_GSVEC_WRITE, nullptr, text.c_str(), 0);
        rinfo->runner_started = 0;
        return -1L;
    };
    size_t done = 0;
    int restarts = 0;
    while (done < length) {
        const ssize_t n =
            rinfo->runner_in >= 0
                ? kestrum::sys::calls.write(rinfo->runner_in, bytes + done, length - done)
                : (errno = EPIPE, -1);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EPIPE)
            return fail();
        // A broken pipe: the runner is replaced when it is not usable; a runner that dies
        // again before it reads is given up after a few restarts.
        if (++restarts > kMaxRestarts)
            return fail();
        const bool usable = KSMroam_check_link_runner(rinfo, kBrokenPipeWaitSeconds, "epipe");
        if (!usable || !rinfo->runner_started) {
            if (!KSMroam_start_link_runner(rinfo))
                return fail();
            done = 0; // the new runner has seen none of the bytes
        }
        if (!retry)
            return -1;
    }
    return static_cast<long>(done);
}

void KSMroam_check_links(KSMroam_info *rinfo) {
    if (!rinfo->links_running || !rinfo->runner_started)
        return;
    for (;;) {
        errno = 0;
        if (rinfo->runner_out < 0 || !something_toread(rinfo->runner_out, 0)) {
            if (KSMroam_check_link_runner(rinfo, 0, "read == 0") && rinfo->runner_started)
                return;
            break;
        }
        char reply[8];
        const ssize_t n = read(rinfo->runner_out, reply, sizeof reply);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            KSMroam_check_link_runner(rinfo, 3, "read == -1");
            if (rinfo->runner_started)
                return;
            break;
        }
        if (n == 0) {
            if (KSMroam_check_link_runner(rinfo, 0, "read == 0") && rinfo->runner_started)
                return;
            break;
        }
        if (n != static_cast<ssize_t>(sizeof reply) || strncasecmp(reply, "LINK_END", 8) != 0)
            return; // anything else is dropped
        break;
    }
    // The interpreter draws into the shared bitmap only: the window shows what it drew once its
    // picture is put up again from that bitmap.
    KSMroam_expose(rinfo, 0, 0, rinfo->width, rinfo->height);
    vector_done(rinfo);
}

void KSMroam_kill_dlinks(KSMroam_info *rinfo) {
    if (rinfo->runner_pid != -1) {
        const ksm_pid pid = static_cast<ksm_pid>(rinfo->runner_pid);
        // Only a child of ours that is not reaped yet is asked to end.
        if (win32_handle2pid(pid) >= 0)
            kill(static_cast<pid_t>(pid), SIGTERM);
        close_pipes(rinfo);
        int status = 0;
        if (KSM_waitpid(pid, &status, kStopWaitSeconds) == 0) {
            win32_force_kill(pid); // kills and reaps
            status = KSM_FORCED_KILL_STATUS;
        }
        free_pid_table_entry(pid);
        g_last_status = status;
        KSMroam_clean_ps_cache(rinfo);
        forget_runner(rinfo);
    }
    close_pipes(rinfo);
    KSMroam_remove_alg_tempfile(rinfo);
    rinfo->runner_started = 0;
}

bool KSMroam_kill_links(KSMroam_info *rinfo) {
    if (rinfo->links_running) {
        KSMroam_kill_dlinks(rinfo);
        KSMroam_clean_ps_cache(rinfo);
        vector_done(rinfo);
    }
    return true;
}

void KSMroam_cleanup_gsvec(KSMroam_info *rinfo) {
    KSMroam_kill_dlinks(rinfo);
    KSMroam_clean_ps_cache(rinfo);
}

} // extern "C"
