#include "kestrum/platform/process.h"

#include "platform/process_table.h"
#include "test_support.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kestrum_test::child_program;

std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(n));
    return s;
}

// Calls f with the first words of a as separate arguments.
template <class F, size_t... I>
int with_words(const std::vector<char *> &a, std::index_sequence<I...>, F f) {
    return f(a[I]...);
}

std::string reported;
int capture_report(const char *format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    reported = buf;
    return 42;
}

std::vector<char *> words(std::vector<std::string> &w) {
    std::vector<char *> v;
    for (auto &s : w)
        v.push_back(s.data());
    v.push_back(nullptr);
    return v;
}

TEST(Process, PipesOnAllThreeStreams) {
    std::vector<std::string> w = {child_program(), "cat"};
    auto argv = words(w);
    int in = -1, out = -1, err = -1;
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(ksm_forkexecvp(&pid, &in, &out, &err, msg, sizeof msg, argv.data()), 0) << msg;
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    EXPECT_EQ(win32_handle2pid(pid), pid);
    ASSERT_EQ(write(in, "through the pipe\n", 17), 17);
    close(in);
    EXPECT_EQ(read_all(out), "through the pipe\n");
    EXPECT_EQ(read_all(err), "");
    int status = -1;
    EXPECT_EQ(KSM_waitpid(pid, &status, -1), pid);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(win32_handle2pid(pid), -1); // reaped children leave the table
    close(out);
    close(err);
}

TEST(Process, WordsReachTheChildUnchanged) {
    std::vector<std::string> w = {child_program(), "args", "two words", "", "$HOME", "a\"b"};
    auto argv = words(w);
    int out = -1;
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(ksm_forkexecvp(&pid, nullptr, &out, nullptr, msg, sizeof msg, argv.data()), 0);
    EXPECT_EQ(read_all(out), "[two words]\n[]\n[$HOME]\n[a\"b]\n");
    close(out);
    int status = -1;
    KSM_waitpid(pid, &status, -1);
}

TEST(Process, GivenEnvironmentReachesOnlyTheChild) {
    unsetenv("KSM_PROCESS_TEST_VALUE");
    std::vector<std::string> w = {"/usr/bin/env"};
    auto argv = words(w);
    std::vector<std::string> entries = {"KSM_PROCESS_TEST_VALUE=for the child", "PATH=/usr/bin"};
    std::vector<char *> envp;
    for (std::string &e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int out = -1;
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(
        ksm_forkexecvpe(&pid, nullptr, &out, nullptr, msg, sizeof msg, argv.data(), envp.data()), 0)
        << msg;
    EXPECT_EQ(read_all(out), "KSM_PROCESS_TEST_VALUE=for the child\nPATH=/usr/bin\n");
    close(out);
    int status = -1;
    KSM_waitpid(pid, &status, -1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(getenv("KSM_PROCESS_TEST_VALUE"), nullptr);
}

TEST(Process, GivenDescriptorIsReplaced) {
    kestrum_test::TempDir dir;
    std::string path = dir.file("out.txt");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    int given = fd;
    std::vector<std::string> w = {child_program(), "args", "x"};
    auto argv = words(w);
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(ksm_forkexecvp(&pid, nullptr, &fd, nullptr, msg, sizeof msg, argv.data()), 0);
    int status = -1;
    KSM_waitpid(pid, &status, -1);
    EXPECT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    // The replacement is made while the caller's descriptor is still open, so it has another
    // number; the caller's descriptor is closed.
    EXPECT_NE(fd, given);
    EXPECT_EQ(fcntl(given, F_GETFD), -1);
    close(fd);
    EXPECT_EQ(kestrum_test::read_file(path), "[x]\n");
}

TEST(Process, OneDescriptorForTwoStreams) {
    kestrum_test::TempDir dir;
    std::string path = dir.file("both.txt");
    int out = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    int err = out;
    std::string prog = child_program();
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, &out, &err, msg, sizeof msg, prog.c_str(), "stderr",
                           "to the error stream", "0", nullptr),
              0);
    int status = -1;
    KSM_waitpid(pid, &status, -1);
    EXPECT_NE(out, err);
    EXPECT_EQ(close(out), 0);
    EXPECT_EQ(close(err), 0);
    EXPECT_EQ(kestrum_test::read_file(path), "to the error stream");
}

TEST(Process, StartFailures) {
    ksm_pid pid = 0;
    char msg[512];
    std::vector<std::string> w = {"no-such-program-kestrum"};
    auto argv = words(w);
    EXPECT_NE(ksm_forkexecvp(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, argv.data()), 0);
    EXPECT_EQ(std::string(msg).rfind("exec() failed on no-such-program-kestrum", 0), 0u) << msg;

    // The routines that take their words one by one refuse 100 of them, each naming itself.
    std::vector<std::string> many(100, "x");
    std::vector<char *> a;
    for (auto &s : many)
        a.push_back(s.data());
    EXPECT_NE(with_words(a, std::make_index_sequence<100>(),
                         [&](auto... w) {
                             return int(ksm_forkexec(&pid, nullptr, nullptr, nullptr, msg,
                                                     sizeof msg, w..., nullptr));
                         }),
              0);
    EXPECT_STREQ(msg, "Too many arguments (100) in ksm_forkexec()");
    EXPECT_NE(with_words(a, std::make_index_sequence<100>(),
                         [&](auto... w) { return ksm_run_cmd(msg, sizeof msg, w..., nullptr); }),
              0);
    EXPECT_STREQ(msg, "Too many arguments (100) in ksm_run_cmd()");
}

TEST(Process, TimedWaitLeavesRunningChildInTable) {
    std::string prog = child_program();
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, prog.c_str(), "sleep",
                           "30", nullptr),
              0);
    int status = 0;
    EXPECT_EQ(KSM_waitpid(pid, &status, 0), 0);
    EXPECT_EQ(status, KSM_STILL_ACTIVE);
    EXPECT_FALSE(child_done(pid, &status, 0));
    EXPECT_EQ(win32_handle2pid(pid), pid);
    EXPECT_EQ(win32_force_kill(pid), 1);
    EXPECT_EQ(win32_handle2pid(pid), -1);
}

// Waiting on -1 (what a failed start leaves) or on a group is no wait on one child: it fails at
// once and leaves every child, its status and its table slot alone.
TEST(Process, WaitingOnNoChildFailsAtOnce) {
    ksm_pid pid = 0;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, "true", nullptr), 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    for (ksm_pid bad : {ksm_pid{-1}, ksm_pid{0}, -pid}) {
        SCOPED_TRACE(bad);
        int status = 1234;
        EXPECT_EQ(KSM_waitpid(bad, &status, -1), -1);
        EXPECT_EQ(KSM_waitpid(bad, &status, 5), -1);
    }
    EXPECT_EQ(win32_handle2pid(pid), pid);
    int status = -1;
    EXPECT_EQ(KSM_waitpid(pid, &status, -1), pid); // still there to be reaped, with its status
    EXPECT_EQ(status, 0);
}

// A child that two threads wait for, as the kill-request watcher and a batch script wait for
// the script's program, ends for both: one reaps it, the other finds it gone and is given the
// same status. Both the blocking wait and the polling one.
TEST(Process, EveryWaiterOfAChildSeesItsEnd) {
    for (const int seconds : {-1, 30}) {
        SCOPED_TRACE(seconds);
        ksm_pid pid = 0;
        char msg[256];
        ASSERT_EQ(
            ksm_forkexec(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, "sleep", "30", nullptr),
            0)
            << msg;
        std::atomic<ksm_pid> waited{0};
        int status = -1, signal = -1;
        std::thread waiter([&] { waited = KSM_waitpid_signal(pid, &status, &signal, seconds); });
        usleep(100000); // the waiter is waiting
        EXPECT_EQ(win32_force_kill(pid), 1);
        waiter.join();
        EXPECT_EQ(waited.load(), pid);
        EXPECT_EQ(signal, SIGKILL);
        EXPECT_EQ(win32_handle2pid(pid), -1);
        // A wait after both have collected it still finds it ended.
        int again = -1;
        EXPECT_EQ(KSM_waitpid(pid, &again, 0), pid);
        EXPECT_EQ(again, KSM_FORCED_KILL_STATUS);
    }
}

// The children of processes started without waiting (as the main program starts the hardcopy
// engine) for this process, state "Z" in /proc.
int zombie_children() {
    int zombies = 0;
    const std::string me = std::to_string(getpid());
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string children = kestrum_test::read_file(task.path().string() + "/children");
        std::istringstream ids(children);
        std::string id;
        while (ids >> id) {
            std::string stat = kestrum_test::read_file("/proc/" + id + "/stat");
            size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
                ++zombies;
        }
    }
    return zombies;
}

int used_slots() {
    int used = 0;
    for (const auto &slot : kestrum::process_slots)
        used += slot.pid != 0;
    return used;
}

TEST(Process, ChildrenStartedWithoutWaitingAreReaped) {
    const int used_before = used_slots();
    char msg[256];
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(ksm_system("true", msg, sizeof msg, 1), 0) << msg;
    // Reaping runs beside the test: on a loaded machine it may take a while.
    int zombies = zombie_children();
    for (int tries = 0; (zombies > 0 || used_slots() > used_before) && tries < 400; ++tries) {
        usleep(50000);
        zombies = zombie_children();
    }
    EXPECT_EQ(zombies, 0);
    EXPECT_LE(used_slots(), used_before); // their table slots are free again
}

TEST(Process, ChildErrorReportsByStatus) {
    // A child that writes to its error stream and exits 3.
    std::string prog = child_program();
    ksm_pid pid = 0;
    int err = -1;
    char msg[256];
    ASSERT_EQ(ksm_forkexec(&pid, nullptr, nullptr, &err, msg, sizeof msg, prog.c_str(), "stderr",
                           "disk full", "3", nullptr),
              0);
    int status = -1;
    ASSERT_EQ(KSM_waitpid(pid, &status, -1), pid);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(report_child_error2(&err, status, "Importer", capture_report), 42);
    EXPECT_EQ(reported, "Importer exited with status: 3\ndisk full");
    EXPECT_EQ(err, -1);

    struct Case {
        int status;
        const char *label;
        const char *expected;
    } cases[] = {
        {99, nullptr, "Child process terminated by signal: 15\n"},
        {259, "X", "X exited with unknown exit code: 259\n"},
        {15, "X", "X exited with unknown exit code: 15\n"},
        {1, "X", "X exited with status: 1\n"},
    };
    for (const Case &c : cases) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        close(p[1]);
        int fd = p[0];
        report_child_error2(&fd, c.status, c.label, capture_report);
        EXPECT_EQ(reported, c.expected) << c.status;
        EXPECT_EQ(fd, -1);
    }
}

TEST(Process, RunCmd) {
    std::string prog = child_program();
    char msg[512];
    // Ten megabytes of output must not block the child.
    EXPECT_EQ(ksm_run_cmd(msg, sizeof msg, prog.c_str(), "spew", "10485760", nullptr), 0) << msg;
    EXPECT_EQ(ksm_run_cmd(msg, sizeof msg, prog.c_str(), "stderr", "bad input", "3", nullptr), 1);
    EXPECT_EQ(std::string(msg), prog + " exited with status 3\nbad input");
    char small[24];
    EXPECT_EQ(ksm_run_cmd(small, sizeof small, prog.c_str(), "stderr", "bad input", "3", nullptr),
              1);
    EXPECT_EQ(strlen(small), sizeof small - 1);
}

TEST(Process, SystemReportsFailures) {
    // In quotes, which keep the blanks of a path.
    const std::string prog = "\"" + child_program() + "\"";
    char msg[512];
    EXPECT_EQ(ksm_system((prog + " sleep 0").c_str(), msg, sizeof msg, 0), 0) << msg;
    EXPECT_NE(ksm_system((prog + " stderr '' 3").c_str(), msg, sizeof msg, 0), 0);
    EXPECT_NE(ksm_system("no-such-program-kestrum", msg, sizeof msg, 0), 0);
    EXPECT_NE(ksm_system((prog + " sleep 0; rm -rf /").c_str(), msg, sizeof msg, 0), 0);
    EXPECT_EQ(ksm_system((prog + " sleep 0").c_str(), msg, sizeof msg, 1), 0);
}

TEST(Process, BuildArgs) {
    kestrum_test::EnvGuard word("KSM_TEST_WORD", "expanded value");
    struct Case {
        const char *line;
        int rc;
        std::vector<std::string> words;
    } cases[] = {
        {"prog a  b\tc", 0, {"prog", "a", "b", "c"}},
        {"prog \"two words\" 'single q' \"\"", 0, {"prog", "two words", "single q", ""}},
        {"prog $KSM_TEST_WORD '$KSM_TEST_WORD'", 0, {"prog", "expanded value", "$KSM_TEST_WORD"}},
        {"prog $KSM_TEST_UNSET_WORD last", 0, {"prog", "last"}},
        {"prog \"a|b\" 'x;y'", 0, {"prog", "a|b", "x;y"}},
        {"", 0, {}},
        {"prog a|b", -1, {}},
        {"prog; rm", -1, {}},
        {"prog > out", -1, {}},
        {"prog < in", -1, {}},
        {"prog & ", -1, {}},
        {"prog \"open", -1, {}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25", -1, {}},
    };
    for (const Case &c : cases) {
        int argc = -1;
        char **argv = nullptr;
        EXPECT_EQ(ksm_build_args(&argc, &argv, c.line), c.rc) << c.line;
        std::vector<std::string> got;
        for (int i = 0; i < argc; ++i)
            got.push_back(argv[i]);
        if (argv)
            EXPECT_EQ(argv[argc], nullptr);
        EXPECT_EQ(got, c.words) << c.line;
        ksm_free_args(argc, argv);
    }
}

TEST(Process, PollAndSelect) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_EQ(win32_poll(p[0], 0), 0);
    ASSERT_EQ(write(p[1], "x", 1), 1);
    int q[2];
    ASSERT_EQ(pipe(q), 0);
    KsmFdSet set{};
    set.fd_count = 2;
    set.fd_array[0] = q[0];
    set.fd_array[1] = p[0];
    KsmTimeLimit limit{1, 0};
    EXPECT_EQ(ksm_select(2, &set, nullptr, nullptr, &limit), 1);
    EXPECT_EQ(set.fd_count, 1u);
    EXPECT_EQ(set.fd_array[0], p[0]);
    // An empty pipe whose writer has gone: no waiting for the time limit.
    close(q[1]);
    EXPECT_EQ(win32_poll(q[0], 1000), 0);
    // A pipe with data left after its writer has gone is still readable.
    close(p[1]);
    EXPECT_EQ(something_toread(p[0], 0), 1);
    close(p[0]);
    close(q[0]);

    // Data that arrives while the select waits is seen before the time limit.
    int r[2];
    ASSERT_EQ(pipe(r), 0);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(r[1], "y", 1), 1);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(win32_poll(r[0], 20), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    late.join();
    close(r[0]);
    close(r[1]);
}

TEST(Process, TransportMessages) {
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    auto *sender = static_cast<ksm_transport *>(calloc(1, sizeof(ksm_transport)));
    ksm_transport receiver{b[0], a[1], 0, nullptr, nullptr, 0};
    sender->read_fd = a[0];
    sender->write_fd = b[1];
    // Prime the reply so that the sender finds it at once.
    const char reply[] = "pong";
    int32_t n = 4;
    ASSERT_EQ(write(a[1], &n, 4), 4);
    ASSERT_EQ(write(a[1], reply, 4), 4);
    char *got = nullptr;
    int32_t got_len = 0;
    EXPECT_EQ(ksm_trans_send(sender, "ping", 4, &got, &got_len, 0), 0);
    ASSERT_EQ(got_len, 4);
    EXPECT_EQ(std::string(got, 4), "pong");
    free(got);
    char *message = nullptr;
    int32_t length = 0;
    EXPECT_EQ(ksm_trans_recv({&receiver, &message, &length, nullptr, 0, 0}), 0);
    EXPECT_EQ(std::string(message, static_cast<size_t>(length)), "ping");
    free(message);
    // Without a reply the receiver answers -1.
    int32_t answer[2] = {0, 0};
    ASSERT_EQ(read(a[0], answer, 8), 8);
    EXPECT_EQ(answer[0], 4);
    EXPECT_EQ(answer[1], -1);
    // Nothing waiting: no message within the tries.
    message = nullptr;
    EXPECT_EQ(ksm_trans_recv({&receiver, &message, &length, nullptr, 0, 0}), 1);
    // An oversized length is an error, not an allocation.
    n = KSM_TRANS_MAX_MESSAGE + 1;
    ASSERT_EQ(write(b[1], &n, 4), 4);
    EXPECT_EQ(ksm_trans_recv({&receiver, &message, &length, nullptr, 0, 0}), 3);
    EXPECT_EQ(ksm_trans_close(nullptr), 0);
    EXPECT_EQ(ksm_trans_close(sender), 1);
    close(b[0]);
    close(a[1]);
}

// Once every slot of the table has been used, a new child takes the slot of one that has ended.
// A wait for the ended child that goes on meanwhile must, when it reaps it, leave the new
// child's slot alone.
int reused_slot_scenario() {
    char msg[256];
    for (int i = 0; i < KSM_PROCESS_TABLE_SIZE; ++i) {
        ksm_pid p = 0;
        int status = 0;
        if (ksm_forkexec(&p, nullptr, nullptr, nullptr, msg, sizeof msg, "true", nullptr) != 0)
            return 1;
        if (KSM_waitpid(p, &status, -1) != p)
            return 2;
    }
    std::string prog = child_program();
    // The scenario needs the second child to start after the first has ended but before the
    // waiter reaps it. When the waiter wins that race instead (a loaded machine), there is nothing
    // to check yet: try again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        ksm_pid first = 0;
        if (ksm_forkexec(&first, nullptr, nullptr, nullptr, msg, sizeof msg, prog.c_str(), "sleep",
                         "1", nullptr) != 0)
            return 3;
        std::atomic<ksm_pid> reaped{0};
        std::thread waiter([&] {
            int status = 0;
            reaped = KSM_waitpid(first, &status, 20);
        });
        // Start the second child as soon as the first has ended, before the waiter looks again.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOWAIT) != 0) {
            int error = errno;
            waiter.join();
            if (error == ECHILD && reaped == first)
                continue;
            return 4;
        }
        ksm_pid second = 0;
        if (ksm_forkexec(&second, nullptr, nullptr, nullptr, msg, sizeof msg, prog.c_str(), "sleep",
                         "30", nullptr) != 0)
            return 5;
        waiter.join();
        if (reaped != first)
            return 6;
        if (win32_handle2pid(second) != second)
            return 7;
        return win32_force_kill(second) == 1 ? 0 : 8;
    }
    return 9;
}

TEST(ProcessDeathTest, ReapingLeavesTheSlotOfALaterChildAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(reused_slot_scenario()), testing::ExitedWithCode(0), "");
}

} // namespace
