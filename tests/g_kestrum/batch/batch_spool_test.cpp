// The spool of batch jobs and the parser thread: order, completion, cancelling, ending.
#include "batch.h"
#include "be_lexer.h"
#include "test_support.h"

#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Done {
    int job;
    int status;
    std::string message;
};

std::mutex done_lock;
std::condition_variable done_signal;
std::vector<Done> completed;

// Copies the message, so the record does not depend on the caller's buffer; a null message becomes
// empty text.
void on_done(int job, int status, const char *message, void *) {
    std::lock_guard<std::mutex> guard(done_lock);
    completed.push_back({job, status, message ? message : ""});
    done_signal.notify_all();
}

// Returns true once at least count jobs have completed, including those finished before the call,
// and false after 60 seconds. More completions than expected also pass, so tests check the exact
// size separately.
bool wait_for(size_t count) {
    std::unique_lock<std::mutex> guard(done_lock);
    return done_signal.wait_for(guard, std::chrono::seconds(60),
                                [&] { return completed.size() >= count; });
}

// Tries 6000 times with 10 ms between, about a minute, before it gives up.
template <typename F> bool eventually(F condition) {
    for (int i = 0; i < 6000; i++) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class BatchSpool : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    void SetUp() override {
        ksm_thread_init();
        be_set_gui_hooks({});
        // Script names are looked up under this root, so "one" finds one.ksb in the temporary
        // directory.
        be_set_script_root(dir.path().c_str());
        std::lock_guard<std::mutex> guard(done_lock);
        completed.clear();
    }
    void TearDown() override {
        // The thread goes first, so that no job is still running when the root is withdrawn and
        // the directory removed.
        be_kill_parser_thread();
        EXPECT_FALSE(be_parser_running());
        be_set_script_root(nullptr);
    }
    // Returns the job's number. argv points into words, which lives only until this function
    // returns, while the job may start later; the engine therefore has to keep its own copy of the
    // arguments.
    int queue(const char *script, std::vector<std::string> args = {}) {
        std::vector<std::string> words{script};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &w : words)
            argv.push_back(w.data());
        return be_run_batch_script(static_cast<int>(argv.size()), argv.data(), &on_done, nullptr);
    }
};

TEST_F(BatchSpool, JobsRunInOrderWithTheirOwnVariables) {
    kestrum_test::write_file(dir.file("one.ksb"), "$v = 1\nEXIT 3 \"one \" + $ARGV[1]\n");
    kestrum_test::write_file(dir.file("two.ksb"), "EXIT 5 \"\" + $v\n");
    kestrum_test::write_file(dir.file("three.ksb"), "$x = 1\n");
    const int a = queue("one", {"arg"});
    // The ending given does not matter: "two.txt" runs two.ksb, just as a bare name does.
    const int b = queue("two.txt");
    const int c = queue("three");
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    ASSERT_TRUE(wait_for(3));
    EXPECT_EQ(completed[0].job, a);
    EXPECT_EQ(completed[0].status, 3);
    EXPECT_EQ(completed[0].message, "one arg");
    // $v of the first job is gone: the second stops on it.
    EXPECT_EQ(completed[1].job, b);
    EXPECT_EQ(completed[1].status, 1);
    EXPECT_EQ(completed[1].message.rfind("undefined variable \"$v\" accessed", 0), 0u);
    EXPECT_EQ(completed[2].job, c);
    // A script that reaches its end without EXIT has status 0.
    EXPECT_EQ(completed[2].status, 0);
    // The thread ends by itself once the spool is empty, but that may come after the last
    // completion, hence the polling.
    EXPECT_TRUE(eventually([] { return !be_parser_running(); }));
    EXPECT_TRUE(be_spool_rows().empty());
}

TEST_F(BatchSpool, CancelStopsTheRunningJobAtALineEndAndTheNextOneRuns) {
    kestrum_test::write_file(dir.file("loop.ksb"), "again:\n$i = 1\nGOTO again\n");
    kestrum_test::write_file(dir.file("after.ksb"), "EXIT 7\n");
    kestrum_test::write_file(dir.file("never.ksb"), "EXIT 9\n");
    const int loop = queue("loop");
    const int after = queue("after");
    const int never = queue("never");
    // Until the loop is running, the states in the rows below are not settled.
    ASSERT_TRUE(eventually([&] { return be_running_job() == loop; }));
    const std::vector<BeJobRow> rows = be_spool_rows();
    ASSERT_EQ(rows.size(), 3u);
    // State 0 is the running job, 1 a waiting one.
    EXPECT_EQ(rows[0].state, 0);
    EXPECT_EQ(rows[1].state, 1);
    EXPECT_EQ(rows[1].file, "after");
    // A spooled job is removed without running; the running one ends with failure.
    be_spool_cancel(never);
    be_spool_cancel(loop);
    ASSERT_TRUE(wait_for(2));
    EXPECT_EQ(completed[0].job, loop);
    EXPECT_EQ(completed[0].status, 1);
    EXPECT_EQ(completed[1].job, after);
    EXPECT_EQ(completed[1].status, 7);
    EXPECT_TRUE(eventually([] { return !be_parser_running(); }));
    // Checked after the thread has ended, so a late completion of the cancelled job would show up
    // here.
    EXPECT_EQ(completed.size(), 2u);
}

std::vector<void *> discarded; // the client data of the jobs dropped before they ran
void on_discard(void *client_data) {
    discarded.push_back(client_data);
}

// A caller whose job holds something until it ends (File > Open's header) hears of the job once
// however it ends: by its completion when it ran, by its discard when it was cancelled while it
// waited or dropped as the thread was ended.
TEST_F(BatchSpool, AJobThatNeverRanIsDiscardedForItsCaller) {
    kestrum_test::write_file(dir.file("loop.ksb"), "again:\n$i = 1\nGOTO again\n");
    kestrum_test::write_file(dir.file("quick.ksb"), "EXIT 4\n");
    discarded.clear();
    // Only the addresses matter: they tell the three jobs apart as client data, and the values are
    // never read.
    int data[3];
    auto queue_holding = [](const char *script, void *client_data) {
        std::string name = script;
        char *argv[] = {name.data(), nullptr};
        return be_run_batch_script_or_discard(1, argv, &on_done, client_data, &on_discard);
    };
    const int quick = queue_holding("quick", &data[0]);
    ASSERT_TRUE(wait_for(1));
    EXPECT_EQ(completed[0].job, quick);
    EXPECT_EQ(completed[0].status, 4);
    EXPECT_TRUE(discarded.empty());
    // An endless job keeps the parser thread busy, so the two jobs queued next are sure to be
    // waiting.
    const int loop = queue("loop");
    ASSERT_TRUE(eventually([&] { return be_running_job() == loop; }));
    const int cancelled = queue_holding("quick", &data[1]);
    queue_holding("quick", &data[2]);
    be_spool_cancel(cancelled);
    // There is no wait here: the discard has to have happened by the time the cancel returns.
    EXPECT_EQ(discarded, std::vector<void *>{&data[1]});
    be_kill_parser_thread();
    EXPECT_EQ(discarded, (std::vector<void *>{&data[1], &data[2]}));
    // The job that was running when the thread ended counts as run: it completes with status 1 and
    // is not discarded.
    ASSERT_TRUE(wait_for(2));
    EXPECT_EQ(completed[1].job, loop);
    EXPECT_EQ(completed[1].status, 1);
    EXPECT_TRUE(eventually([] { return !be_parser_running(); }));
    EXPECT_EQ(completed.size(), 2u);
}

TEST_F(BatchSpool, EndingTheThreadStopsALoopWithoutCancellingTheThread) {
    // The loop holds nothing but its jump, so the stop has to be noticed there.
    kestrum_test::write_file(dir.file("loop.ksb"), "again:\nGOTO again\n");
    queue("loop");
    queue("loop");
    ASSERT_TRUE(eventually([] { return be_running_job() != 0; }));
    be_kill_parser_thread();
    EXPECT_FALSE(be_parser_running());
    ASSERT_TRUE(wait_for(1));
    // The second loop never started, so it is dropped without a completion.
    EXPECT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].status, 1);
}

TEST_F(BatchSpool, AScriptThatIsNotInstalledFailsItsJob) {
    // Queueing does not fail for a missing script; the error arrives through the completion, with
    // the full path tried.
    queue("Openany.ksb", {"/data/x.kss", "TRUE"});
    ASSERT_TRUE(wait_for(1));
    EXPECT_EQ(completed[0].status, 1);
    EXPECT_EQ(completed[0].message, "Cannot open file \"" + dir.file("Openany.ksb") + "\"");
}

// The GUI side of the stress test: one thread that runs what the engine posts, in order.
struct FakeGui {
    std::mutex lock;
    std::condition_variable signal;
    std::vector<std::pair<void (*)(void *), void *>> queue;
    std::thread::id id;
    bool stop = false;
    // Must stay the last member: members are initialised in the order declared, and the thread
    // uses the lock, signal and queue as soon as it starts.
    std::thread thread{[this] {
        id = std::this_thread::get_id();
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            signal.wait(g, [this] { return stop || !queue.empty(); });
            // Reached with an empty queue only after stop, so everything posted before the end is
            // still run.
            if (queue.empty())
                return;
            auto [fn, arg] = queue.front();
            queue.erase(queue.begin());
            // The call runs unlocked, so that it and other threads can post meanwhile; the mutex
            // is not recursive.
            g.unlock();
            fn(arg);
            g.lock();
        }
    }};
    ~FakeGui() {
        {
            // Setting stop under the lock keeps the wake-up from falling between the thread's
            // check and its wait.
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        signal.notify_all();
        thread.join();
    }
};
FakeGui *gui = nullptr;

bool post_to_gui(void (*fn)(void *), void *arg) {
    {
        std::lock_guard<std::mutex> g(gui->lock);
        gui->queue.emplace_back(fn, arg);
    }
    gui->signal.notify_all();
    return true;
}

std::mutex stress_lock;
std::vector<std::pair<int, std::string>> stress_done;
// Counts completions that arrive on a thread other than the GUI one; atomic because such calls
// could overlap.
std::atomic<int> off_gui{0};

void on_stress_done(int job, int status, const char *message, void *) {
    if (std::this_thread::get_id() != gui->id)
        off_gui++;
    std::lock_guard<std::mutex> g(stress_lock);
    stress_done.emplace_back(job, std::to_string(status) + " " + (message ? message : ""));
}

TEST_F(BatchSpool, FourThreadsQueueWhileTheParserThreadEndsAndRestarts) {
    // Each job sees only its own argument: a variable of an earlier job would be found.
    kestrum_test::write_file(dir.file("each.ksb"), "IF $ARGC != 2 THEN GOTO bad\n$mine = $ARGV[1]\n"
                                                   "EXIT 0 $ARGV[1]\nbad:\nEXIT 1 \"args\"\n");
    FakeGui fake;
    // Set before the hooks are installed, since post_to_gui uses the pointer without a check.
    gui = &fake;
    BeGuiHooks hooks{};
    hooks.post = &post_to_gui;
    be_set_gui_hooks(hooks);
    stress_done.clear();
    off_gui = 0;
    constexpr int kThreads = 4, kJobs = 500;
    std::mutex numbers_lock;
    std::vector<int> numbers;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; t++)
        callers.emplace_back([&, t] {
            for (int i = 0; i < kJobs; i++) {
                // Gives each job an argument of its own: thread 2, job 7 passes 2 * 500 + 7 =
                // 1007.
                std::string name = "each", arg = std::to_string(t * kJobs + i);
                char *argv[] = {name.data(), arg.data()};
                const int job = be_run_batch_script(2, argv, &on_stress_done, nullptr);
                {
                    // The callers store their numbers in whatever order they get here, not in job
                    // order, so the list is sorted before it is compared.
                    std::lock_guard<std::mutex> g(numbers_lock);
                    numbers.push_back(job);
                }
                if (i % 50 == 0) // let the thread run dry and end now and then
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    for (auto &c : callers)
        c.join();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> g(stress_lock);
        return stress_done.size() >= static_cast<size_t>(kThreads * kJobs);
    }));
    EXPECT_TRUE(eventually([] { return !be_parser_running(); }));
    std::lock_guard<std::mutex> g(stress_lock);
    ASSERT_EQ(stress_done.size(), static_cast<size_t>(kThreads * kJobs));
    EXPECT_EQ(off_gui.load(), 0);
    // Every job ran once, in job order, with status 0 and its own argument.
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 0; i < stress_done.size(); i++) {
        EXPECT_EQ(stress_done[i].first, numbers[i]);
        EXPECT_EQ(stress_done[i].second.rfind("0 ", 0), 0u) << stress_done[i].second;
        if (i > 0)
            EXPECT_GT(stress_done[i].first, stress_done[i - 1].first);
    }
    be_set_gui_hooks({});
    gui = nullptr;
}

} // namespace
