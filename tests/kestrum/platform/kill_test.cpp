#include "kestrum/process.h"

#include "test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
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

std::string child_program() {
    const char *tree = getenv("KESTRUM");
    return std::string(tree ? tree : "") + "/bin/linux/ksm_testchild";
}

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

TEST(KillRequest, UnknownTargetIsRefused) {
    EXPECT_EQ(ksm_kill(getpid(), 15), -1);
    EXPECT_EQ(ksm_kill(-getpid(), 15), -1);
    EXPECT_EQ(win32_force_kill(0), 0);
}

TEST(KillRequest, WatcherPassesRequestOnThenRunsHandler) {
    kestrum_test::TempDir dir;
    std::string mark = dir.file("handler.txt");
    std::string prog = child_program();
    ksm_pid pid = 0;
    int out = -1;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, &out, nullptr, msg, sizeof msg, prog.c_str(), "watcher",
                           mark.c_str(), nullptr),
              0)
        << msg;
    FILE *f = fdopen(out, "r");
    ASSERT_NE(f, nullptr);
    int grandchild = 0;
    ASSERT_EQ(fscanf(f, "ready %d", &grandchild), 1);
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(kill(grandchild, 0), 0);

    EXPECT_EQ(ksm_kill(pid, 15), 0);
    EXPECT_EQ(kestrum_test::read_file(mark), "handler 10 child_gone=1 close=0\n");
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(kill(grandchild, 0), -1);
    fclose(f);
}

TEST(KillRequest, ToolkitCloseFlagIsSetBeforeHandler) {
    kestrum_test::TempDir dir;
    std::string mark = dir.file("handler.txt");
    std::string prog = child_program();
    ksm_pid pid = 0;
    int out = -1;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, &out, nullptr, msg, sizeof msg, prog.c_str(), "toolkit",
                           mark.c_str(), nullptr),
              0);
    FILE *f = fdopen(out, "r");
    int grandchild = 0;
    ASSERT_EQ(fscanf(f, "ready %d", &grandchild), 1);
    EXPECT_EQ(ksm_kill(pid, 15), 0);
    EXPECT_EQ(kestrum_test::read_file(mark), "handler 10 child_gone=1 close=1\n");
    fclose(f);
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
    kestrum_test::TempDir dir;
    std::string mark = dir.file("handler.txt");
    std::string w[] = {child_program(), "watcher", mark};
    char *argv[] = {w[0].data(), w[1].data(), w[2].data(), nullptr};
    ksm_pid pid = 0;
    int out = -1;
    char msg[256];
    ASSERT_EQ(ksm_forkexecvp_newgroup(&pid, nullptr, &out, nullptr, msg, sizeof msg, argv), 0);
    FILE *f = fdopen(out, "r");
    int grandchild = 0;
    ASSERT_EQ(fscanf(f, "ready %d", &grandchild), 1);
    EXPECT_EQ(ksm_kill(-pid, 15), 0);
    EXPECT_EQ(kestrum_test::read_file(mark), "handler 10 child_gone=1 close=0\n");
    EXPECT_EQ(kill(grandchild, 0), -1);
    fclose(f);
}

} // namespace
