// Client events across threads, priorities and ordering, timers, deferred destruction.
#include "kit_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Record {
    std::mutex lock;
    std::vector<std::pair<int, int>> seen; // (thread or tag, sequence)
    std::atomic<int> offGui{0};
};

struct Payload {
    Record *rec;
    int who, seq;
};

int record_handler(vevent *ev) {
    auto *p = static_cast<Payload *>(veventGetClientData(ev));
    if (!veventIsGuiThread())
        ++p->rec->offGui;
    {
        std::lock_guard<std::mutex> g(p->rec->lock);
        p->rec->seen.emplace_back(p->who, p->seq);
    }
    delete p;
    return 1;
}

void post(Record &rec, int who, int seq, int priority, int mode = 0, vtimestamp time = 0) {
    vevent *ev = veventCreateClient();
    veventSetHandler(ev, record_handler);
    veventSetPriority(ev, priority);
    veventSetClientData(ev, new Payload{&rec, who, seq});
    veventSetTime(ev, time);
    if (mode == 1)
        veventPostAtEventTime(ev);
    else if (mode == 2)
        veventPostAtInterrupt(ev);
    else
        veventPost(ev);
}

TEST(Events, FourThreadsPostingTenThousandEachRunOnTheGuiThreadInEachThreadsOrder) {
    kit_test::start();
    Record rec;
    constexpr int kThreads = 4, kEach = 10000;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&rec, t] {
            for (int k = 0; k < kEach; ++k)
                post(rec, t, k, 50);
        });
    // The GUI thread runs events while the workers still post.
    EXPECT_TRUE(kit_test::wait_for(
        [&] {
            std::lock_guard<std::mutex> g(rec.lock);
            return rec.seen.size() == std::size_t(kThreads * kEach);
        },
        60000));
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(rec.offGui.load(), 0);
    std::vector<int> next(kThreads, 0);
    for (auto [who, seq] : rec.seen) {
        ASSERT_EQ(seq, next[who]) << "thread " << who << " out of order";
        ++next[who];
    }
    EXPECT_EQ(veventPendingCount(), 0u);
}

TEST(Events, HigherPrioritiesRunFirstAndEachPriorityKeepsPostingOrder) {
    kit_test::start();
    Record rec;
    // Posted from workers while the GUI thread is busy here, so that all wait together.
    std::thread a([&] {
        for (int k = 0; k < 50; ++k)
            post(rec, 0, k, k % 2 ? 10 : 200);
    });
    std::thread b([&] {
        for (int k = 0; k < 50; ++k)
            post(rec, 1, k, k % 3 ? 10 : 254);
    });
    a.join();
    b.join();
    post(rec, 2, 0, 0);
    post(rec, 2, 1, 300); // clamped to 254
    veventFlushProcessing();
    ASSERT_EQ(rec.seen.size(), 102u);
    auto prio = [](std::pair<int, int> e) {
        if (e.first == 2)
            return e.second == 0 ? 0 : 254;
        if (e.first == 0)
            return e.second % 2 ? 10 : 200;
        return e.second % 3 ? 10 : 254;
    };
    for (std::size_t k = 1; k < rec.seen.size(); ++k)
        EXPECT_GE(prio(rec.seen[k - 1]), prio(rec.seen[k])) << k;
    std::vector<int> last(3, -1);
    std::vector<int> lastPrio(3, -1);
    for (auto e : rec.seen) {
        if (prio(e) == lastPrio[e.first])
            EXPECT_GT(e.second, last[e.first]);
        last[e.first] = e.second;
        lastPrio[e.first] = prio(e);
    }
}

TEST(Events, TimedEventsRunByTimeStampAndInterruptsFirst) {
    kit_test::start();
    Record rec;
    vtimestamp now = veventGetCurrentTime();
    post(rec, 0, 1, 5, 0, now);
    post(rec, 0, 4, 5, 1, now + 400);
    post(rec, 0, 2, 5, 1, now + 100);
    post(rec, 0, 3, 5, 1, now + 200);
    post(rec, 0, 0, 5, 2);
    post(rec, 0, 5, 5, 0, now + 50); // an ordinary post goes to the end
    veventFlushProcessing();
    std::vector<int> order;
    for (auto e : rec.seen)
        order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(Events, AHandlerThatRaisesDoesNotStopTheOthers) {
    kit_test::start();
    Record rec;
    vevent *bad = veventCreateClient();
    veventSetHandler(bad, [](vevent *) -> int { vexRaise(vexKind::State, "handler failed"); });
    veventSetPriority(bad, 9);
    veventPost(bad);
    post(rec, 0, 0, 1);
    veventFlushProcessing();
    EXPECT_EQ(rec.seen.size(), 1u);
}

std::atomic<int> g_ticks{0};

// The firings of a timer that has run for `ran`, at one a period: at least those of the time asked
// for, at most those of the time it took (a loaded machine can stretch the loop, and the late
// firings follow at once).
void expect_firings(std::chrono::milliseconds asked, std::chrono::steady_clock::duration ran,
                    std::chrono::milliseconds period) {
    EXPECT_GE(g_ticks.load(), asked / period - 1);
    EXPECT_LE(g_ticks.load(), ran / period + 1);
}

TEST(Events, ARepeatingTimerFiresItsCountOverTwoSeconds) {
    using std::chrono::milliseconds;
    kit_test::start();
    g_ticks = 0;
    vtimer *t = vtimerCreate();
    vtimerSetPeriod(t, 0, 100000000); // 0.1 s
    vtimerSetNotify(t, [](vtimer *) { ++g_ticks; });
    auto started = std::chrono::steady_clock::now();
    vtimerStart(t);
    veventProcessFor(2000);
    vtimerStop(t);
    expect_firings(milliseconds(2000), std::chrono::steady_clock::now() - started,
                   milliseconds(100));
    vtimerDestroy(t);

    // A GUI thread kept busy for 300 ms loses no firing: the late ones follow at once.
    g_ticks = 0;
    t = vtimerCreate();
    vtimerSetPeriod(t, 0, 50000000);
    vtimerSetNotify(t, [](vtimer *) { ++g_ticks; });
    started = std::chrono::steady_clock::now();
    vtimerStart(t);
    std::this_thread::sleep_for(milliseconds(300));
    veventProcessFor(200);
    vtimerStop(t);
    expect_firings(milliseconds(500), std::chrono::steady_clock::now() - started, milliseconds(50));
    vtimerDestroy(t);

    g_ticks = 0;
    vtimer *once = vtimerCreate();
    vtimerSetPeriod(once, 0, 20000000);
    vtimerSetRecurrent(once, 0);
    vtimerSetNotify(once, [](vtimer *tm) { g_ticks += *static_cast<int *>(vtimerGetData(tm)); });
    int step = 7;
    vtimerSetData(once, &step);
    vtimerStart(once);
    veventProcessFor(300);
    EXPECT_EQ(g_ticks.load(), 7);
    EXPECT_FALSE(vtimerIsActive(once));
    vtimerDestroy(once);
}

TEST(Events, ObjectsDestroyedLaterGoFromTheEventLoop) {
    kit_test::start();
    static int destroyed = 0;
    vclass *cls = vclassSpawn(vobjectGetDefaultClass());
    vclassSet(
        cls, vobjectDESTROY, +[](vobject *o) {
            ++destroyed;
            vclassSuper<vobjectInitMethod>(o->cls, vobjectDESTROY)(o);
        });
    vobject *obj = vobjectCreate(cls);
    destroyed = 0;
    vinstanceDestroyLater(obj);
    vinstanceDestroyLater(obj); // a second request changes nothing
    EXPECT_EQ(destroyed, 0);
    veventFlushProcessing();
    EXPECT_EQ(destroyed, 1);
    vclassDestroy(cls);
}

std::vector<std::string> g_steps; // what the loops of the test below did, in order

void post_step(veventHandler handler) {
    vevent *ev = veventCreateClient();
    veventSetHandler(ev, handler);
    veventPost(ev);
}

// The loop that an event stops returns once that event's handler has run, and no sooner.
TEST(Events, StopProcessingEndsTheInnermostLoop) {
    kit_test::start();
    g_steps.clear();
    post_step([](vevent *) {
        g_steps.emplace_back("first");
        return 1;
    });
    post_step([](vevent *) {
        g_steps.emplace_back("stopped");
        veventStopProcessing();
        return 1;
    });
    veventProcess();
    g_steps.emplace_back("loop ended");
    EXPECT_EQ(g_steps, (std::vector<std::string>{"first", "stopped", "loop ended"}));
}

} // namespace
