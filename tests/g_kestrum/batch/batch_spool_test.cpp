// The spool of batch jobs and the parser thread: order, completion, cancelling, ending.
#include "batch.h"
#include "be_lexer.h"
#include "test_support.h"

#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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

void on_done(int job, int status, const char *message, void *) {
    std::lock_guard<std::mutex> guard(done_lock);
    completed.push_back({job, status, message ? message : ""});
    done_signal.notify_all();
}

bool wait_for(size_t count) {
    std::unique_lock<std::mutex> guard(done_lock);
    return done_signal.wait_for(guard, std::chrono::seconds(60),
                                [&] { return completed.size() >= count; });
}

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
        be_set_script_root(dir.path().c_str());
        std::lock_guard<std::mutex> guard(done_lock);
        completed.clear();
    }
    void TearDown() override {
        be_kill_parser_thread();
        EXPECT_FALSE(be_parser_running());
        be_set_script_root(nullptr);
    }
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
    EXPECT_EQ(completed[2].status, 0);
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
    ASSERT_TRUE(eventually([&] { return be_running_job() == loop; }));
    const std::vector<BeJobRow> rows = be_spool_rows();
    ASSERT_EQ(rows.size(), 3u);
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
    EXPECT_EQ(completed.size(), 2u);
}

TEST_F(BatchSpool, EndingTheThreadStopsALoopWithoutCancellingTheThread) {
    kestrum_test::write_file(dir.file("loop.ksb"), "again:\nGOTO again\n");
    queue("loop");
    queue("loop");
    ASSERT_TRUE(eventually([] { return be_running_job() != 0; }));
    be_kill_parser_thread();
    EXPECT_FALSE(be_parser_running());
    ASSERT_TRUE(wait_for(1));
    EXPECT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].status, 1);
}

TEST_F(BatchSpool, AScriptThatIsNotInstalledFailsItsJob) {
    queue("Openany.ksb", {"/data/x.kss", "TRUE"});
    ASSERT_TRUE(wait_for(1));
    EXPECT_EQ(completed[0].status, 1);
    EXPECT_EQ(completed[0].message, "Cannot open file \"" + dir.file("Openany.ksb") + "\"");
}

} // namespace
