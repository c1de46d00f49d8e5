#include "kestrum/platform/process.h"
#include "platform/process_table.h"

#include "test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string text;
int capture(const char *format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    text = buf;
    return 0;
}

using kestrum_test::child_program;

// The test child in a mode in which it starts a grandchild, names it on its output
// ("ready <pid>") and has its kill handler write what it saw to `mark`.
struct WatchedChild {
    kestrum_test::TempDir dir;
    std::string mark = dir.file("handler.txt");
    ksm_pid pid = 0;
    FILE *out = nullptr;
    int grandchild = 0;

    WatchedChild() = default;
    WatchedChild(const WatchedChild &) = delete;
    WatchedChild &operator=(const WatchedChild &) = delete;
    ~WatchedChild() {
        if (out)
            fclose(out);
    }

    // Starts the child (in a process group of its own with new_group) and reads the line.
    void start(const char *mode, bool new_group = false) {
        std::string prog = child_program();
        int fd = -1;
        char msg[256];
        if (new_group) {
            std::string w[] = {prog, mode, mark};
            char *argv[] = {w[0].data(), w[1].data(), w[2].data(), nullptr};
            ASSERT_EQ(ksm_forkexecvp_newgroup(&pid, nullptr, &fd, nullptr, msg, sizeof msg, argv),
                      0);
        } else {
            ASSERT_EQ(ksm_forkexec(&pid, nullptr, &fd, nullptr, msg, sizeof msg, prog.c_str(), mode,
                                   mark.c_str(), nullptr),
                      0)
                << msg;
        }
        out = fdopen(fd, "r");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(fscanf(out, "ready %d", &grandchild), 1);
    }
};

TEST(KillRequest, ChildWithoutWatcherEndsAtOnce) {
    std::string prog = child_program();
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, prog.c_str(), "sleep",
                           "600", nullptr),
              0);
    EXPECT_EQ(ksm_kill(pid, 15), 0);
    EXPECT_EQ(win32_handle2pid(pid), -1);
    EXPECT_EQ(kill(pid, 0), -1); // reaped, nothing left running
    EXPECT_EQ(errno, ESRCH);
}

// A child whose kill handler never ends is ended by force after the grace time: the parent
// (a front end's Stop) does not hang.
TEST(KillRequest, ChildThatHangsInItsHandlerIsEndedAfterAGraceTime) {
    WatchedChild c;
    ASSERT_NO_FATAL_FAILURE(c.start("stuck"));
    ASSERT_GT(c.grandchild, 0); // a pid of 0 would send the kill below to our own process group
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ksm_kill(c.pid, 15), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 60.0);
    EXPECT_TRUE(std::filesystem::exists(c.mark)) << "the handler ran";
    EXPECT_EQ(kill(c.pid, 0), -1); // ended and reaped
    EXPECT_EQ(errno, ESRCH);
    kill(c.grandchild, SIGKILL);
}

TEST(KillRequest, UnknownTargetIsRefused) {
    EXPECT_EQ(ksm_kill(getpid(), 15), -1);
    EXPECT_EQ(ksm_kill(-getpid(), 15), -1);
    EXPECT_EQ(win32_force_kill(0), 0);
}

// A process that the library did not start is not the library's to end, even when the user may
// signal it: the forced kill refuses it and it lives on.
TEST(KillRequest, ForcedKillLeavesProcessesOutsideTheTableAlone) {
    pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
        _exit(127);
    }
    EXPECT_EQ(win32_force_kill(sleeper), 0);
    EXPECT_EQ(ksm_kill(sleeper, 15), -1);
    EXPECT_EQ(ksm_kill(-sleeper, 15), -1);
    usleep(100000);
    int status = 0;
    EXPECT_EQ(waitpid(sleeper, &status, WNOHANG), 0); // still running
    kill(sleeper, SIGKILL);
    waitpid(sleeper, &status, 0);
}

// A slot whose child was reaped behind the table's back may name another process by the time
// of a kill request; here a process that is no child of ours and blocks the request signal, as a
// watcher does, stands in a slot. The request is refused and nothing reaches it.
TEST(KillRequest, SlotOfAChildReapedElsewhereSendsNothing) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t middle = fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        pid_t stranger = fork();
        if (stranger == 0) {
            execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
            _exit(127);
        }
        (void)!write(ends[1], &stranger, sizeof stranger);
        _exit(0);
    }
    close(ends[1]);
    pid_t stranger = 0;
    ASSERT_EQ(read(ends[0], &stranger, sizeof stranger), static_cast<ssize_t>(sizeof stranger));
    close(ends[0]);
    int status = 0;
    waitpid(middle, &status, 0);
    usleep(100000); // the stranger runs sleep with the request signal blocked
    ASSERT_TRUE(kestrum::process_runs_watcher(stranger));
    ASSERT_TRUE(kestrum::process_table_add(stranger));

    EXPECT_EQ(ksm_kill(stranger, 15), -1);
    EXPECT_EQ(win32_handle2pid(stranger), -1);
    // No request is pending for it.
    std::string pending = kestrum_test::read_file("/proc/" + std::to_string(stranger) + "/status");
    for (const char *field : {"SigPnd:", "ShdPnd:"}) {
        const size_t at = pending.find(field);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(std::strtoull(pending.c_str() + at + strlen(field), nullptr, 16), 0u) << field;
    }
    kill(stranger, SIGKILL);
}

// Ids that cannot be negated are refused, not negated into undefined behaviour.
TEST(KillRequest, IdsThatCannotBeNegatedAreRefused) {
    EXPECT_EQ(ksm_kill(INT32_MIN, 15), -1);
    EXPECT_EQ(win32_kill(INT32_MIN), -1);
    EXPECT_EQ(win32_force_kill(INT32_MIN), 0);
}

TEST(KillRequest, WatcherPassesRequestOnThenRunsHandler) {
    WatchedChild c;
    ASSERT_NO_FATAL_FAILURE(c.start("watcher"));
    ASSERT_GT(c.grandchild, 0);
    EXPECT_EQ(kill(c.grandchild, 0), 0);

    EXPECT_EQ(ksm_kill(c.pid, 15), 0);
    EXPECT_EQ(kestrum_test::read_file(c.mark), "handler 10 child_gone=1 close=0\n");
    EXPECT_EQ(kill(c.pid, 0), -1);
    EXPECT_EQ(kill(c.grandchild, 0), -1);
}

TEST(KillRequest, ToolkitCloseFlagIsSetBeforeHandler) {
    WatchedChild c;
    ASSERT_NO_FATAL_FAILURE(c.start("toolkit"));
    EXPECT_EQ(ksm_kill(c.pid, 15), 0);
    EXPECT_EQ(kestrum_test::read_file(c.mark), "handler 10 child_gone=1 close=1\n");
}

TEST(KillRequest, EndOfInstallingThreadCountsAsRequest) {
    kestrum_test::TempDir dir;
    std::string mark = dir.file("handler.txt");
    std::string prog = child_program();
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, prog.c_str(), "orphan",
                           mark.c_str(), nullptr),
              0);
    int status = -1;
    ASSERT_EQ(KSM_waitpid(pid, &status, -1), pid);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(kestrum_test::read_file(mark), "handler 10 child_gone=1 close=0\n");
}

TEST(KillRequest, ForcedEndReportsSignal15) {
    std::string prog = child_program();
    ksm_pid pid = 0;
    int err = -1;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, nullptr, &err, msg, sizeof msg, prog.c_str(), "sleep",
                           "600", nullptr),
              0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(KSM_waitpid(pid, &status, -1), pid);
    EXPECT_EQ(status, 99);
    report_child_error2(&err, status, "Importer", capture);
    EXPECT_EQ(text, "Importer terminated by signal: 15\n");
}

TEST(KillRequest, GroupRequestReachesWatcher) {
    WatchedChild c;
    ASSERT_NO_FATAL_FAILURE(c.start("watcher", true));
    EXPECT_EQ(ksm_kill(-c.pid, 15), 0);
    EXPECT_EQ(kestrum_test::read_file(c.mark), "handler 10 child_gone=1 close=0\n");
    EXPECT_EQ(kill(c.grandchild, 0), -1);
}

} // namespace
