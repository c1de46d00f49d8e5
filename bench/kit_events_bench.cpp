// Client events through the window toolkit against Qt's own posted events, in the same run:
// a batch posted and then run on the GUI thread, and four worker threads posting to it while it
// runs them. The "ratio" counter is the toolkit's events per second over Qt's.
#include "rovuzu/vevent.h"
#include "rovuzu/vservices.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Must stay divisible by 4: the workers post kBatch / 4 = 5000 events each, and drain waits for
// exactly 20000. A remainder would never be posted, and drain would not return.
constexpr int kBatch = 20000;
std::atomic<long> g_ran{0};
const QEvent::Type kType = QEvent::Type(QEvent::User + 5);

void start() {
    static bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static char name[] = "kit_events_bench";
        static char *argv[] = {name, nullptr};
        vstartup(1, argv);
        return true;
    }();
    (void)started;
}

// Relaxed order is enough here and in Counter, since the count publishes no other data.
int count_handler(vevent *) {
    g_ran.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

class Counter : public QObject {
  public:
    bool event(QEvent *e) override {
        // Only events of our own type are counted; anything else Qt sends the object takes the
        // usual path.
        if (e->type() != kType)
            return QObject::event(e);
        g_ran.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
};

void post_kit(int n) {
    for (int k = 0; k < n; ++k) {
        vevent *ev = veventCreateClient();
        veventSetHandler(ev, count_handler);
        veventSetPriority(ev, 10);
        veventPost(ev);
    }
}

// postEvent takes ownership of the event, so each needs its own heap allocation and is not deleted
// here.
void post_qt(QObject *to, int n) {
    for (int k = 0; k < n; ++k)
        QCoreApplication::postEvent(to, new QEvent(kType));
}

// Runs the GUI thread's events until `target` events have run.
void drain(long target) {
    // processEvents returns once nothing is pending, which can happen while workers are still
    // posting, hence the loop.
    while (g_ran.load() < target)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double rate_same_thread(bool kit, Counter &c) {
    // The last batch was drained completely, so no late event can add to the new count.
    g_ran = 0;
    auto t0 = std::chrono::steady_clock::now();
    if (kit)
        post_kit(kBatch);
    else
        post_qt(&c, kBatch);
    drain(kBatch);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return kBatch / s;
}

double rate_four_threads(bool kit, Counter &c) {
    g_ran = 0;
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([kit, &c] {
            if (kit)
                post_kit(kBatch / 4);
            else
                post_qt(&c, kBatch / 4);
        });
    // Draining before the joins makes the GUI thread run events while the workers post. The time
    // includes starting and joining the threads, and the joins also keep the reference to c valid.
    drain(kBatch);
    for (auto &w : workers)
        w.join();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return kBatch / s;
}

void report(benchmark::State &state, double (*rate)(bool, Counter &)) {
    start();
    // Created on the thread that later drains, because Qt delivers posted events in the receiver's
    // own thread.
    Counter c;
    double kit = 0, qt = 0;
    // The two sides alternate within each pass, so a change in machine load touches both. The
    // counters hold the results; the benchmark's own time covers both sides together.
    for (auto _ : state) {
        kit += rate(true, c);
        qt += rate(false, c);
    }
    state.counters["kit_events_per_s"] = kit / double(state.iterations());
    state.counters["qt_events_per_s"] = qt / double(state.iterations());
    state.counters["ratio"] = kit / qt;
}

void BM_PostAndRunOnTheGuiThread(benchmark::State &state) {
    report(state, rate_same_thread);
}
BENCHMARK(BM_PostAndRunOnTheGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FourWorkersPostToTheGuiThread(benchmark::State &state) {
    report(state, rate_four_threads);
}
BENCHMARK(BM_FourWorkersPostToTheGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
