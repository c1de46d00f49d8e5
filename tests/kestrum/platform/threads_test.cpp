/*
 * Exercises the threading layer from the outside: locks, spawned threads, mfork, worker pools,
 * suspend and kill, thread-local slots, sleeping and reapers. Work functions run on the threads
 * under test and report through small probe structs; the test thread polls an atomic flag with
 * eventually, or waits for a call that joins, before it reads the plain fields. The captured
 * boxes, csect and mfork_log are global, so the tests count on running one after another in a
 * process. The two death tests change or depend on global state of the layer, so each runs its
 * scenario in a child process and passes the result back as the exit code.
 */
#include "kestrum/platform/console.h"
#include "kestrum/platform/threads.h"
#include "platform/thread_layer.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls until cond holds; the limit is far beyond anything a working build needs.
template <class Cond> bool eventually(Cond cond, std::chrono::milliseconds limit = 10000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it is evaluated at least once even with a limit
    // of zero, and a condition that already holds costs no sleep.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The kernel's thread id, the same number that names a thread's entry under /proc/self/task, so it
// can be compared with the id field of a record.
uint32_t own_tid() {
    return static_cast<uint32_t>(gettid());
}

// Guards captured, because a box may be raised on a thread other than the one that reads the list.
std::mutex captured_lock;
// The hook is a plain function without a context argument, so the list it fills has to be global.
std::vector<std::string> captured;
void capture_box(const char *text, const char *title, int) {
    std::lock_guard<std::mutex> g(captured_lock);
    // Title and text are joined as "title|text", so one string comparison checks both.
    captured.push_back(std::string(title) + "|" + text);
}

// Message boxes go to a list for the life of a test.
class CapturedBoxes {
  public:
    // The list is emptied before the hook goes in, so texts() returns only boxes raised after this
    // point. A second object made during the life of the first would wipe what the first had
    // gathered.
    CapturedBoxes() {
        captured.clear();
        old_ = ksm_set_message_box_hook(capture_box);
    }
    // Puts back the hook that was in force before. Copying is deleted because a copy's destructor
    // would restore the old hook while the original still expected to capture.
    ~CapturedBoxes() { ksm_set_message_box_hook(old_); }
    CapturedBoxes(const CapturedBoxes &) = delete;
    CapturedBoxes &operator=(const CapturedBoxes &) = delete;
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> g(captured_lock);
        return captured;
    }

  private:
    ksm_message_box_hook old_;
};

// Sets a flag when destroyed, also when the thread is unwound by exit or cancellation.
struct SetOnUnwind {
    // Held by reference, so the atomic must outlive the thread whose stack holds this object.
    std::atomic<bool> &flag;
    ~SetOnUnwind() { flag.store(true); }
};

TEST(Locks, NestedEntriesLeaveTheLockFreeAndStrayEndsDoNothing) {
    // A zeroed ksm_mutex is ready for use: the first begin creates the lock inside it, and count
    // holds the holder's nesting depth.
    ksm_mutex m = {};
    EXPECT_EQ(ksm_mutex_begin(&m), 1);
    EXPECT_EQ(ksm_mutex_begin(&m), 1);
    EXPECT_EQ(m.count, 2);
    std::thread([&] { EXPECT_EQ(ksm_mutex_end(&m), 0); }).join(); // not the holder
    EXPECT_EQ(m.count, 2);
    ksm_mutex_end(&m);
    ksm_mutex_end(&m);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(ksm_mutex_end(&m), 0); // a third end
    EXPECT_EQ(m.count, 0);

    std::atomic<bool> other_entered{false};
    std::thread([&] {
        // Tried on the inner pthread mutex and from another thread: the holder could enter a
        // recursive lock again, so a try from this thread would not show that the lock was left
        // free.
        other_entered = pthread_mutex_trylock(&m.cs) == 0;
        if (other_entered)
            pthread_mutex_unlock(&m.cs);
    }).join();
    EXPECT_TRUE(other_entered);

    ksm_mutex_destroy(&m);
    EXPECT_EQ(m.created, 0);
    EXPECT_EQ(ksm_mutex_begin(&m), 1); // created again on the next use
    ksm_mutex_end(&m);
    ksm_mutex_destroy(&m);
    // Destroying a null pointer has to be harmless.
    ksm_mutex_destroy(nullptr);
}

// The counters are plain longs on purpose: if two threads were ever inside a lock together, an
// increment could be lost and the total would fall short.
struct Contention {
    ksm_mutex fresh = {}; // first used by all threads at once
    long counter = 0;
    long fresh_counter = 0;
};

// Work function for mfork; all threads get the same Contention, so both locks and both counters
// are truly shared.
void contend(void *p, int) {
    auto *c = static_cast<Contention *>(p);
    for (int i = 0; i < 20000; ++i) {
        ksm_mutex_begin(&csect);
        // The second entry checks nesting under contention: the first of the two ends below must
        // not let another thread in.
        ksm_mutex_begin(&csect);
        // The addition is split into read and write, with a yield in between on every 512th turn,
        // to widen the gap in which an overlapping thread would overwrite the count.
        long v = c->counter;
        if (i % 512 == 0)
            std::this_thread::yield();
        c->counter = v + 1;
        ksm_mutex_end(&csect);
        ksm_mutex_end(&csect);

        // The guard holds the lock until the end of this loop pass. On the first pass all threads
        // may race to create it, and exactly one inner lock must come of that.
        kestrum::MutexGuard g(c->fresh);
        ++c->fresh_counter;
    }
}

TEST(Locks, ManyThreadsTakingTheLibraryLockNeverOverlap) {
    Contention c;
    std::vector<void *> values(8, &c);
    // mfork returns only after all eight calls have ended, so the plain counters can be read below
    // without a lock. Each must be 8 * 20000 = 160000.
    EXPECT_EQ(ksm_thread_mfork(8, contend, values.data()), 1);
    EXPECT_EQ(c.counter, 8 * 20000);
    EXPECT_EQ(c.fresh_counter, 8 * 20000);
    EXPECT_EQ(csect.count, 0);
    ksm_mutex_destroy(&c.fresh);
}

// Filled in by the new thread. Only done is atomic: it is stored last, so a test that has seen it
// true may read the other fields.
struct SpawnProbe {
    ksm_thread *record;
    ksm_thread record_at_start;
    ksm_thread self;
    bool is_main = true;
    std::atomic<bool> done{false};
};

void spawn_probe(void *p) {
    auto *probe = static_cast<SpawnProbe *>(p);
    // Copies the spawner's own record as the new thread first sees it, which shows whether handle
    // and id were written before this function began.
    probe->record_at_start = *probe->record;
    probe->self = ksm_gettid();
    probe->is_main = ksm_thread_ismain();
    probe->done = true;
}

TEST(Threads, SpawnFillsTheRecordBeforeEitherSideGoesOn) {
    for (int round = 0; round < 20; ++round) {
        ksm_thread record = _null_thread_id;
        SpawnProbe probe;
        // Must be set before the spawn, since the new thread follows this pointer at once, perhaps
        // before the spawn call returns here.
        probe.record = &record;
        ASSERT_EQ(ksm_thread_spawn(&record, nullptr, spawn_probe, &probe), 2);
        EXPECT_NE(record.handle, 0u);
        EXPECT_NE(record.id, 0u);
        EXPECT_NE(record.id, own_tid());
        ASSERT_TRUE(eventually([&] { return probe.done.load(); }));
        EXPECT_EQ(probe.record_at_start.handle, record.handle);
        EXPECT_EQ(probe.record_at_start.id, record.id);
        EXPECT_EQ(probe.self.handle, record.handle);
        EXPECT_EQ(probe.self.id, record.id);
        EXPECT_TRUE(ksm_thread_equal(&probe.self, &record));
        // The field starts as true, so false can only have been written by the spawned thread.
        EXPECT_FALSE(probe.is_main);
    }
    ksm_thread main_record = ksm_main_tid();
    ksm_thread me = ksm_gettid();
    EXPECT_TRUE(ksm_thread_ismain());
    // Holds because the tests themselves run on the process's main thread.
    EXPECT_EQ(main_record.id, own_tid());
    EXPECT_EQ(main_record.handle, me.handle);
    EXPECT_EQ(ksm_thread_status(), 6);
    EXPECT_GE(ksm_get_ncpus(), 1);
}

TEST(Threads, SpawnLeavesAFilledRecordAlone) {
    // A record that is not null is not overwritten by the spawn: the thread runs, but 7 and 9
    // stay, so the caller has no handle to it.
    ksm_thread record = {7, 9};
    std::atomic<bool> ran{false};
    ASSERT_EQ(ksm_thread_spawn(
                  &record, nullptr,
                  [](void *p) { static_cast<std::atomic<bool> *>(p)->store(true); }, &ran),
              2);
    EXPECT_EQ(record.handle, 7u);
    EXPECT_EQ(record.id, 9u);
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
    // Collecting resets both fields to zero.
    EXPECT_EQ(ksm_thread_collect(&record), 0);
    EXPECT_EQ(record.handle, 0u);
    EXPECT_EQ(record.id, 0u);
}

// A foreign thread gets a handle of its own, made once.
TEST(Threads, ThreadsNotStartedByTheLibraryGetAStableHandle) {
    // Written by the foreign thread and read after join, which orders the accesses, so no atomics
    // are needed.
    ksm_thread first{}, second{};
    std::thread([&] {
        first = ksm_gettid();
        second = ksm_gettid();
    }).join();
    EXPECT_NE(first.handle, 0u);
    EXPECT_EQ(first.handle, second.handle);
    EXPECT_NE(first.handle, ksm_gettid().handle);
    // The handle ended with its thread.
    EXPECT_EQ(ksm_thread_kill(&first), 0);
}

struct MforkCall {
    int index;
    void *value;
    uint32_t tid;
    bool finished;
};

// The lock guards calls while the work runs; once mfork has returned, the test reads the list
// without it.
struct MforkLog {
    std::mutex lock;
    std::vector<MforkCall> calls;
};
// Both arguments of the work function are under test, so the log is reached through this global.
// It has to be set before mfork starts and points to a local of the test.
MforkLog *mfork_log = nullptr;

void mfork_work(void *value, int index) {
    std::this_thread::sleep_for(20ms); // the caller must wait for the slow extra threads
    std::lock_guard<std::mutex> g(mfork_log->lock);
    mfork_log->calls.push_back({index, value, own_tid(), true});
}

TEST(Threads, MforkRunsEveryIndexOnceAndTheLastInTheCaller) {
    // With n = 1 the only index, 0, is also the last, so no extra thread is needed. With n = 4
    // indexes 0 to 2 run on other threads and 3 in the caller.
    for (int n : {1, 4}) {
        SCOPED_TRACE(n);
        MforkLog log;
        mfork_log = &log;
        // The elements are never read; their distinct addresses show which value reached which
        // index.
        std::vector<int> data(n);
        std::vector<void *> values;
        for (int i = 0; i < n; ++i)
            values.push_back(&data[i]);
        EXPECT_EQ(ksm_thread_mfork(n, mfork_work, values.data()), 1);
        ASSERT_EQ(log.calls.size(), static_cast<size_t>(n));
        std::set<int> indexes;
        std::set<uint32_t> tids;
        for (const MforkCall &c : log.calls) {
            indexes.insert(c.index);
            tids.insert(c.tid);
            EXPECT_EQ(c.value, values[c.index]);
            // An equality of two conditions: the last index must run on this thread, and no other
            // index may.
            EXPECT_EQ(c.tid == own_tid(), c.index == n - 1) << c.index;
        }
        // Together with the n recorded calls, n different indexes mean that none ran twice.
        EXPECT_EQ(indexes.size(), static_cast<size_t>(n));
        EXPECT_EQ(tids.size(), static_cast<size_t>(n));
    }
    // The log it pointed to ended with the last loop pass.
    mfork_log = nullptr;
}

// The starting values mark a slot that has never run: index -1 and tid 0, neither of which a
// worker stores.
struct PoolSlot {
    std::atomic<int> runs{0};
    std::atomic<int> index{-1};
    std::atomic<uint32_t> tid{0};
    std::atomic<bool> finished{false};
};

void pool_work(void *arg, int index) {
    auto *slot = static_cast<PoolSlot *>(arg);
    // Cleared first, so that in a second run a wait that returned too early would find false here
    // and not the true left by the first run.
    slot->finished = false;
    slot->index = index;
    slot->tid = own_tid();
    std::this_thread::sleep_for(20ms); // waiting must not return before this ends
    slot->runs.fetch_add(1);
    slot->finished = true;
}

TEST(ThreadPools, EachWorkerRunsItsFunctionOncePerRunWithItsIndex) {
    ksm_thread_pool *pool = ksm_thread_create_pool(3);
    ASSERT_NE(pool, nullptr);
    PoolSlot slots[3];
    // The second run must use the same pool again; runs then has to read exactly 2, so a skipped
    // or doubled call shows.
    for (int run = 1; run <= 2; ++run) {
        for (int i = 0; i < 3; ++i)
            ksm_thread_set_pool(pool, i, pool_work, &slots[i]);
        EXPECT_EQ(ksm_thread_run_pool(pool), 3);
        EXPECT_EQ(ksm_thread_wait_pool(pool), 3);
        std::set<uint32_t> tids;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(slots[i].runs.load(), run) << i;
            EXPECT_EQ(slots[i].index.load(), i);
            EXPECT_TRUE(slots[i].finished.load());
            EXPECT_NE(slots[i].tid.load(), own_tid());
            tids.insert(slots[i].tid.load());
        }
        EXPECT_EQ(tids.size(), 3u);
    }
    ksm_thread_set_pool(pool, 3, pool_work, &slots[0]); // no such worker: ignored
    ksm_thread_destroy_pool(pool);

    // A pool of no workers is a valid object, not null; running and waiting both count zero
    // workers.
    ksm_thread_pool *empty = ksm_thread_create_pool(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ksm_thread_run_pool(empty), 0);
    EXPECT_EQ(ksm_thread_wait_pool(empty), 0);
    ksm_thread_destroy_pool(empty);
}

// Linux lists one directory per living thread of the process here, so this also counts threads
// that the library did not start.
size_t thread_count() {
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// The thread count once it holds still: threads of earlier tests may still be ending.
size_t settled_thread_count() {
    size_t n = thread_count();
    // Ends after five equal readings in a row, 10 ms apart, or after 200 tries, about two seconds.
    // Counts of 5, 4, 4, 4, 4, 4, 4 give still = 0, 1, 2, 3, 4, 5 and return 4.
    for (int still = 0, i = 0; still < 5 && i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const size_t m = thread_count();
        still = m == n ? still + 1 : 0;
        n = m;
    }
    return n;
}

// A pool destroyed while its workers still run must still end them all, and only once each
// function that had begun has returned.
TEST(ThreadPools, DestroyWhileWorkersRunEndsThem) {
    size_t before = settled_thread_count();
    ksm_thread_pool *pool = ksm_thread_create_pool(3);
    ASSERT_NE(pool, nullptr);
    EXPECT_GE(thread_count(), before + 3);
    PoolSlot slots[3];
    for (int i = 0; i < 3; ++i)
        ksm_thread_set_pool(pool, i, pool_work, &slots[i]);
    ksm_thread_run_pool(pool);
    // Called with no wait in between, so each worker may be before, inside or after its function
    // at this moment.
    ksm_thread_destroy_pool(pool);
    for (PoolSlot &s : slots) {
        EXPECT_LE(s.runs.load(), 1);
        // A function that began has finished; one that never began has not.
        EXPECT_EQ(s.finished.load(), s.tid.load() != 0);
    }
    // At most the old count, not equal to it, as a thread of an earlier test may end meanwhile.
    EXPECT_TRUE(eventually([&] { return thread_count() <= before; }));
}

void pool_count(void *arg, int) {
    static_cast<std::atomic<long> *>(arg)->fetch_add(1);
}

TEST(ThreadPools, ManyRoundsLoseNoRun) {
    ksm_thread_pool *pool = ksm_thread_create_pool(4);
    ASSERT_NE(pool, nullptr);
    std::atomic<long> total{0};
    for (int i = 0; i < 4; ++i)
        ksm_thread_set_pool(pool, i, pool_count, &total);
    // The functions were set once, before the loop, and must stay set from round to round. Each
    // wait ends its round before the next run starts, so the total is 4 * 50 = 200.
    for (int round = 0; round < 50; ++round) {
        ksm_thread_run_pool(pool);
        ksm_thread_wait_pool(pool);
    }
    EXPECT_EQ(total.load(), 4 * 50);
    ksm_thread_destroy_pool(pool);
}

struct Spinner {
    std::atomic<bool> stop{false};
    std::atomic<long> turns{0};
    std::atomic<bool> ended{false};
};

// The loop only touches atomics and never sleeps or waits, so turns shows directly whether the
// thread is running.
void spin(void *p) {
    auto *s = static_cast<Spinner *>(p);
    SetOnUnwind guard{s->ended};
    while (!s->stop.load())
        s->turns.fetch_add(1);
}

TEST(Threads, SuspendStopsAThreadUntilEveryResume) {
    CapturedBoxes boxes;
    Spinner s;
    ksm_thread record = _null_thread_id;
    ASSERT_EQ(ksm_thread_spawn(&record, nullptr, spin, &s), 2);
    // Makes sure that the thread is inside its loop, so that the suspend stops running code and
    // not a thread still starting.
    ASSERT_TRUE(eventually([&] { return s.turns.load() > 0; }));
    EXPECT_FALSE(ksm_thread_suspended(&record));

    EXPECT_EQ(ksm_thread_suspend(&record), 1);
    EXPECT_TRUE(ksm_thread_suspended(&record));
    // Read after the suspend has returned: the thread must already stand still by then, or the
    // count would move past this value.
    long frozen = s.turns.load();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(s.turns.load(), frozen);

    EXPECT_EQ(ksm_thread_suspend(&record), 1); // counted: two resumes are needed
    // Two suspends bring the count to 2; this resume lowers it to 1, so the thread stays stopped
    // until the next one.
    EXPECT_EQ(ksm_thread_resume(&record), 1);
    EXPECT_TRUE(ksm_thread_suspended(&record));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(s.turns.load(), frozen);

    EXPECT_EQ(ksm_thread_resume(&record), 1);
    EXPECT_FALSE(ksm_thread_suspended(&record));
    EXPECT_TRUE(eventually([&] { return s.turns.load() > frozen; }));

    s.stop = true;
    // The flag is set while the thread function is returning, so the thread may live a little
    // longer; hence the second poll before the handle is treated as ended.
    ASSERT_TRUE(eventually([&] { return s.ended.load(); }));
    // The handle belongs to the thread: once it has ended, probing says suspended and a
    // resume fails with a report.
    ASSERT_TRUE(eventually([&] { return ksm_thread_suspended(&record) == 1; }));
    EXPECT_EQ(ksm_thread_resume(&record), 0);
    ksm_thread nobody = _null_thread_id;
    EXPECT_EQ(ksm_thread_suspend(&nobody), 0);
    EXPECT_EQ(ksm_thread_suspend(nullptr), 0);
    EXPECT_EQ(ksm_thread_resume(nullptr), 0);
    EXPECT_EQ(ksm_thread_suspended(nullptr), 0);

    char expected[64];
    snprintf(expected, sizeof expected, "Unable to resume Thread 0x%lx",
             static_cast<unsigned long>(record.handle));
    std::vector<std::string> texts = boxes.texts();
    // Only the resume of the ended thread and the suspend of the null record raise a box. The
    // calls with a null pointer fail silently.
    ASSERT_EQ(texts.size(), 2u);
    // rfind with position 0 is a test for a prefix: the first line of the box is fixed, while what
    // follows the newline is left open.
    EXPECT_EQ(texts[0].rfind(std::string("Kestrum (win32) error|") + expected + "\n", 0), 0u)
        << texts[0];
    EXPECT_EQ(texts[1].rfind("Kestrum (win32) error|Suspend Thread failed\n", 0), 0u) << texts[1];
}

// Never returns by itself; the sleep is where a kill can take effect, and the guard shows that the
// frame was unwound.
void sleep_forever(void *p) {
    SetOnUnwind guard{*static_cast<std::atomic<bool> *>(p)};
    for (;;)
        ksm_usleep(10000);
}

TEST(Threads, KillEndsSleepingAndSuspendedThreads) {
    std::atomic<bool> unwound{false};
    ksm_thread sleeper = _null_thread_id;
    ASSERT_EQ(ksm_thread_spawn(&sleeper, nullptr, sleep_forever, &unwound), 2);
    EXPECT_EQ(ksm_thread_kill(&sleeper), 1);
    EXPECT_TRUE(eventually([&] { return unwound.load(); }));
    EXPECT_NE(sleeper.handle, 0u); // the record is not reset
    // Polled, because a sleeping thread ends a little after the kill, and a kill returns 0 only
    // once the handle has ended.
    ASSERT_TRUE(eventually([&] { return ksm_thread_kill(&sleeper) == 0; }));

    Spinner s;
    ksm_thread spinner = _null_thread_id;
    ASSERT_EQ(ksm_thread_spawn(&spinner, nullptr, spin, &s), 2);
    ASSERT_TRUE(eventually([&] { return s.turns.load() > 0; }));
    ASSERT_EQ(ksm_thread_suspend(&spinner), 1);
    EXPECT_EQ(ksm_thread_kill(&spinner), 1);
    // The kill closed the handle (the next test shows that the thread leaves the process).
    EXPECT_EQ(ksm_thread_kill(&spinner), 0);

    // A thread that suspended itself, as an idle pool worker does.
    std::atomic<bool> parked_unwound{false};
    ksm_thread parked = _null_thread_id;
    ASSERT_EQ(ksm_thread_spawn(
                  &parked, nullptr,
                  [](void *p) {
                      SetOnUnwind guard{*static_cast<std::atomic<bool> *>(p)};
                      ksm_thread self = ksm_gettid();
                      // The thread stays inside this call until it is resumed or killed.
                      ksm_thread_suspend(&self);
                  },
                  &parked_unwound),
              2);
    // Waits until the thread has really parked, so that the kill meets a suspended thread and not
    // one still on its way.
    ASSERT_TRUE(eventually([&] { return ksm_thread_suspended(&parked) == 1; }));
    EXPECT_EQ(ksm_thread_kill(&parked), 1);
    EXPECT_TRUE(eventually([&] { return parked_unwound.load(); }));
    EXPECT_TRUE(eventually([&] { return ksm_thread_kill(&parked) == 0; }));

    ksm_thread nobody = _null_thread_id;
    EXPECT_EQ(ksm_thread_kill(nullptr), 0);
    EXPECT_EQ(ksm_thread_kill(&nobody), 0);
}

bool task_exists(uint32_t id) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(id));
}

// A suspended thread may stand at any instruction of a loop that makes no calls, where none of
// its frames can be unwound: a kill ends it there, closes its handle at once and lets the thread
// leave the process. Many rounds, so that the stops fall on many instructions.
TEST(Threads, KillEndsSuspendedThreadsWhereverTheyStopped) {
    for (int round = 0; round < 200; ++round) {
        // Kept on the heap so that, if a thread fails to end, the branch below can give up
        // ownership and leave the memory in place for it.
        auto s = std::make_unique<Spinner>();
        ksm_thread spinner = _null_thread_id;
        ASSERT_EQ(ksm_thread_spawn(&spinner, nullptr, spin, s.get()), 2);
        ASSERT_TRUE(eventually([&] { return s->turns.load() > 0; }));
        ASSERT_EQ(ksm_thread_suspend(&spinner), 1);
        ASSERT_EQ(ksm_thread_kill(&spinner), 1) << "round " << round;
        EXPECT_NE(spinner.handle, 0u); // the record is not reset
        EXPECT_EQ(ksm_thread_kill(&spinner), 0);
        EXPECT_EQ(ksm_thread_suspended(&spinner), 1);
        // The thread's end is judged by its kernel entry and not by the ended flag, since a thread
        // stopped in this loop may end without running its guard. The id is still usable because
        // the record was kept.
        if (!eventually([&] { return !task_exists(spinner.id); })) {
            (void)s.release(); // the thread may still read it
            FAIL() << "the killed thread went on, round " << round;
        }
    }
}

// A thread the library did not start has no place to end at once: killed while suspended in a
// loop without calls, it goes on, and ends at its next cancellation point, unwinding its frames.
TEST(Threads, KillLetsASuspendedForeignThreadEndAtItsNextWait) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> ready{false}, leave_loop{false}, unwound{false}, went_on{false};
        std::atomic<long> turns{0};
        ksm_thread record{};
        std::thread foreign([&] {
            SetOnUnwind guard{unwound};
            // Stored before ready is set, so the test reads the record only after it is complete.
            record = ksm_gettid();
            ready = true;
            while (!leave_loop.load())
                turns.fetch_add(1);
            // The cancellation point at which the pending kill takes effect; the line after it
            // must never run.
            ksm_usleep(1000);
            went_on = true;
        });
        ASSERT_TRUE(eventually([&] { return ready.load() && turns.load() > 0; }));
        ASSERT_EQ(ksm_thread_suspend(&record), 1);
        ASSERT_EQ(ksm_thread_kill(&record), 1) << "round " << round;
        EXPECT_EQ(ksm_thread_kill(&record), 0);
        // Set only after the kill, so the thread cannot have reached its sleep before it was
        // killed.
        leave_loop = true;
        // The join comes before the checks and before the locals go, which the thread uses by
        // reference.
        foreign.join();
        EXPECT_TRUE(unwound.load());
        EXPECT_FALSE(went_on.load());
    }
}

struct ExitProbe {
    std::atomic<bool> unwound{false};
    std::atomic<bool> went_on{false};
};

void exit_early(void *p) {
    auto *probe = static_cast<ExitProbe *>(p);
    SetOnUnwind guard{probe->unwound};
    ksm_thread_exit(5);
    probe->went_on = true;
}

TEST(Threads, ExitEndsOnlyTheCallingThread) {
    ExitProbe probe;
    ksm_thread record = _null_thread_id;
    ASSERT_EQ(ksm_thread_spawn(&record, nullptr, exit_early, &probe), 2);
    ASSERT_TRUE(eventually([&] { return probe.unwound.load(); }));
    // Conclusive without a wait: on a normal return the guard would fire after went_on was stored,
    // so once unwound is seen, went_on has its final value.
    EXPECT_FALSE(probe.went_on.load());
    EXPECT_TRUE(eventually([&] { return ksm_thread_kill(&record) == 0; }));
}

TEST(ThreadLocalStorage, SlotsHoldOneValuePerThread) {
    int slot = ksm_tls_create();
    ASSERT_GE(slot, 0);
    int mine = 0, theirs = 0;
    EXPECT_EQ(ksm_tls_get_value(slot), nullptr);
    ksm_tls_set_value(slot, &mine);
    // Starts as a non-null pointer, so the null found later must come from the other thread's read
    // of its own, still empty slot.
    void *seen_by_other = &mine;
    void *other_after_set = nullptr;
    std::thread([&] {
        seen_by_other = ksm_tls_get_value(slot);
        ksm_tls_set_value(slot, &theirs);
        other_after_set = ksm_tls_get_value(slot);
    }).join();
    EXPECT_EQ(seen_by_other, nullptr);
    EXPECT_EQ(other_after_set, &theirs);
    EXPECT_EQ(ksm_tls_get_value(slot), &mine);
    ksm_tls_destroy(slot);

    // A negative slot is not valid: setting and destroying it do nothing, and reading it gives
    // null.
    ksm_tls_set_value(-1, &mine);
    EXPECT_EQ(ksm_tls_get_value(-1), nullptr);
    ksm_tls_destroy(-1);
}

TEST(Sleeping, UsleepSleepsWholeMilliseconds) {
    struct Case {
        unsigned long microseconds;
        unsigned long milliseconds;
    };
    // Microseconds are cut down to whole milliseconds, not rounded: 1500 gives 1, 2999 gives 2 and
    // 999 gives 0.
    for (Case c :
         {Case{0, 0}, Case{999, 0}, Case{1000, 1}, Case{1500, 1}, Case{2999, 2}, Case{200000, 200}})
        EXPECT_EQ(kestrum::usleep_milliseconds(c.microseconds), c.milliseconds) << c.microseconds;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ksm_usleep(1500), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1ms);
    EXPECT_EQ(ksm_usleep(999), 0);
    EXPECT_EQ(ksm_sleep(0), 1);
}

int count_calls(void *p) {
    return static_cast<std::atomic<int> *>(p)->load();
}
// The reaper callback. It runs on the reaper thread while the scenario reads the counter, hence
// the atomic.
void count_call(void *p) {
    static_cast<std::atomic<int> *>(p)->fetch_add(1);
}

// Runs in a fresh process, where no reaper was registered before. Returns 0 or the failed step.
int reaper_scenario() {
    std::atomic<int> a{0}, b{0}, c{0};
    if (ksm_thread_add_reaper(count_call, &a) != 1)
        return 1;
    if (ksm_thread_add_reaper(count_call, &b) != 2)
        return 2;
    // At least two calls each, so that reapers are shown to be called again and again and not just
    // once.
    if (!eventually([&] { return count_calls(&a) >= 2 && count_calls(&b) >= 2; }))
        return 3;
    ksm_thread_delete_reaper(1);
    int a_frozen = count_calls(&a);
    int b_now = count_calls(&b);
    // The wait is evaluated first: b is called twice more, time in which a would have been called
    // too if it were still listed. Only then is a's count compared.
    if (!eventually([&] { return count_calls(&b) >= b_now + 2; }) || count_calls(&a) != a_frozen)
        return 4;
    ksm_thread_delete_reaper(2);
    if (!eventually([] { return !kestrum::reaper_thread_running(); }, 2000ms))
        return 5;
    // The next reaper starts a new thread and takes the next key.
    if (ksm_thread_add_reaper(count_call, &c) != 3 || !kestrum::reaper_thread_running())
        return 6;
    if (!eventually([&] { return count_calls(&c) >= 1; }))
        return 7;
    ksm_thread_delete_reaper(3);
    if (!eventually([] { return !kestrum::reaper_thread_running(); }, 2000ms))
        return 8;
    return 0;
}

TEST(ThreadsDeathTest, ReapersTakeKeysFromOneAndTheirThreadEndsWithTheList) {
    // In this style the child starts the test program anew instead of going on from a fork, so no
    // threads or reapers of earlier tests are present.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(reaper_scenario()), testing::ExitedWithCode(0), "");
}

// With the layer off, locks do nothing and every thread counts as the main thread.
int layer_off_scenario() {
    ksm_thread_fini();
    ksm_mutex m = {};
    // Begin returns 0 and leaves the mutex untouched, not even created, so the same object can
    // serve for real after the layer is on again.
    if (ksm_mutex_begin(&m) != 0 || m.created != 0)
        return 1;
    int other_is_main = 0;
    std::thread([&] { other_is_main = ksm_thread_ismain(); }).join();
    if (!other_is_main)
        return 2;
    ksm_thread a = {1, 1}, b = {2, 2};
    if (!ksm_thread_equal(&a, &b))
        return 3;
    // Starting the layer again when it is already on must also report success.
    if (ksm_thread_init() != 1 || ksm_thread_init() != 1)
        return 4;
    if (ksm_mutex_begin(&m) != 1 || m.count != 1)
        return 5;
    ksm_mutex_end(&m);
    std::thread([&] { other_is_main = ksm_thread_ismain(); }).join();
    // The same two checks as with the layer off must now give the opposite answers.
    if (other_is_main || ksm_thread_equal(&a, &b))
        return 6;
    return 0;
}

TEST(ThreadsDeathTest, LayerOffMakesLocksDoNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(layer_off_scenario()), testing::ExitedWithCode(0), "");
}

} // namespace
