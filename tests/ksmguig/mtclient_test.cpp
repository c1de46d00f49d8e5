// Hand-over between threads: the pool of client events, the queue of workers' events in order,
// g_send_data and pipes polled from the GUI thread.
#include "glue_fixture.h"

#include "kestrum/platform/process.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<int> g_seen;

int record(vevent *ev) {
    std::lock_guard<std::mutex> g(g_lock);
    g_seen.push_back(int(reinterpret_cast<intptr_t>(veventGetClientData(ev))));
    return 1;
}

std::size_t seen() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_seen.size();
}

TEST(Mtclient, GuiThreadAlwaysGetsAnEvent) {
    glue_test::start();
    ASSERT_EQ(g_setup_mtclient(), 1);
    std::vector<vevent *> taken;
    for (int k = 0; k < 1100; ++k) {
        vevent *ev = g_create_mtclient();
        ASSERT_TRUE(ev) << k;
        taken.push_back(ev);
    }
    for (vevent *ev : taken)
        veventDestroy(ev);
}

// A worker that takes 1,025 events from a full pool, one more than the pool holds; its events
// are given back at the end.
struct EmptyingWorker {
    std::atomic<int> got{0};
    std::vector<vevent *> taken = std::vector<vevent *>(1025);
    std::thread worker;

    EmptyingWorker() {
        glue_test::start();
        g_setup_mtclient();
        glue_test::pump(50);
        g_add_events(); // a full pool
        worker = std::thread([this] {
            for (int k = 0; k < 1025; ++k) {
                taken[std::size_t(k)] = g_create_mtclient();
                ++got;
            }
        });
    }
    // Without the event loop the worker stops at the last one: the events it has then.
    int taken_before_the_last() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (got < 1024 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return got.load();
    }
    ~EmptyingWorker() {
        worker.join();
        for (vevent *ev : taken)
            if (ev)
                veventDestroy(ev);
    }
};

// The 1,025th event taken in a worker waits until the GUI thread has refilled the pool.
TEST(Mtclient, WorkerWaitsForTheRefillWhenThePoolIsEmpty) {
    EmptyingWorker w;
    EXPECT_EQ(w.taken_before_the_last(), 1024);
    // Meanwhile the GUI thread gets events of its own without waiting behind the worker.
    vevent *mine = g_create_mtclient();
    EXPECT_TRUE(mine);
    veventDestroy(mine);
    EXPECT_TRUE(glue_test::wait_for([&] { return w.got == 1025; }, 10000));
}

// A library below the glue that waits in the GUI thread for a worker lets events through
// (ksm_gui_add_events) between its sleeps: that alone, without the event loop, refills the pool
// for a worker that waits for it, so the wait cannot hang on the worker.
TEST(Mtclient, AWaitThatLetsEventsThroughFreesAWaitingWorker) {
    EmptyingWorker w;
    EXPECT_EQ(w.taken_before_the_last(), 1024);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (w.got < 1025 && std::chrono::steady_clock::now() < until) {
        ksm_gui_add_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(w.got.load(), 1025);
    g_add_events(); // lets the worker on whatever happened
}

TEST(Mtclient, WorkersEventsArriveInTheOrderTheyWereQueued) {
    glue_test::start();
    g_setup_mtclient();
    g_seen.clear();
    std::mutex turn;
    int next = 0;
    std::vector<std::thread> workers;
    // Two workers interleave: a, b, a, b, a, b.
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&, w] {
            for (int k = 0; k < 3; ++k) {
                for (;;) {
                    std::lock_guard<std::mutex> g(turn);
                    if (next % 2 == w) {
                        vevent *ev = g_create_mtclient();
                        veventSetHandler(ev, &record);
                        veventSetClientData(ev, reinterpret_cast<void *>(intptr_t(next)));
                        g_post_mtclient(ev);
                        ++next;
                        break;
                    }
                }
            }
        });
    for (auto &t : workers)
        t.join();
    ASSERT_TRUE(glue_test::wait_for([] { return seen() == 6; }));
    EXPECT_EQ(g_seen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(Mtclient, SendDataRunsTheFunctionInTheGuiThread) {
    glue_test::start();
    g_setup_mtclient();
    static std::atomic<bool> in_gui{false};
    static std::atomic<int> calls{0};
    auto fn = [](void *arg) {
        in_gui = veventIsGuiThread() != 0;
        calls += *static_cast<int *>(arg);
    };
    static int one = 1;
    std::thread worker([&] { EXPECT_EQ(g_send_data(&one, 10, fn), 1); });
    worker.join();
    ASSERT_TRUE(glue_test::wait_for([] { return calls == 1; }));
    EXPECT_TRUE(in_gui);
    // From the GUI thread it is posted at once, not through the workers' queue.
    EXPECT_EQ(g_send_data(&one, 0, fn), 1);
    EXPECT_GE(veventPendingCount(), 1u);
    ASSERT_TRUE(glue_test::wait_for([] { return calls == 2; }));
    vevent empty;
    EXPECT_EQ(_g_send_data_handler(&empty), 0);
}

std::vector<int> g_called;
void on_input(int fd) {
    g_called.push_back(fd);
}

TEST(Mtclient, InputsAreLimitedAndRemovedOnce) {
    glue_test::start();
    std::vector<int> fds;
    for (int k = 0; k < 20; ++k) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        fds.push_back(p[0]);
        fds.push_back(p[1]);
        EXPECT_EQ(g_add_input(p[0], nullptr, &on_input), p[0]);
    }
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::string err = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(g_add_input(p[0], nullptr, &on_input), -1); });
    EXPECT_EQ(err, "Too many fd's added via g_add_input() - exiting\n");
    // Data on one pipe calls its function.
    g_called.clear();
    ASSERT_EQ(write(fds[11], "x", 1), 1);
    ASSERT_TRUE(glue_test::wait_for([] { return !g_called.empty(); }));
    EXPECT_EQ(g_called.front(), fds[10]);
    for (int k = 0; k < 40; k += 2)
        EXPECT_EQ(g_remove_input(fds[std::size_t(k)]), 1);
    err = kestrum_test::capture_library_errors([&] { EXPECT_EQ(g_remove_input(fds[0]), -1); });
    EXPECT_EQ(err, ksmguig::format_text("Cant remove non-existant input %d\n", fds[0]));
    for (int fd : fds)
        close(fd);
    close(p[0]);
    close(p[1]);
}

// A pipe whose process ended normally is reported on a tick with nothing to read; one whose
// process was killed is not.
TEST(Mtclient, InputOfAnEndedProcessIsReportedUnlessItWasKilled) {
    glue_test::start();
    struct Case {
        const char *script;
        bool reported;
    } cases[] = {{"exec 1>&-; exit 0", true}, {"exec 1>&-; kill -9 $$", false}};
    for (const Case &c : cases) {
        ksm_pid pid = -1;
        int out = -1;
        char msg[256];
        char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                        const_cast<char *>(c.script), nullptr};
        ASSERT_EQ(ksm_forkexecvp(&pid, nullptr, &out, nullptr, msg, sizeof msg, argv), 0);
        g_called.clear();
        g_add_input(out, nullptr, &on_input);
        // A report that should come is waited for up to a minute, one that should not 1.5 s.
        bool reported =
            glue_test::wait_for([] { return !g_called.empty(); }, c.reported ? 60000 : 1500);
        EXPECT_EQ(reported, c.reported) << c.script;
        g_remove_input(out);
        int status = 0;
        KSM_waitpid(pid, &status, 5);
        close(out);
    }
}

} // namespace
