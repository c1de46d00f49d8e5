// Change notification of the main program against a Qt signal, in the same run: 10^6
// announcements of the pointer change (0x100) to 40 listeners, and 10^6 emissions of a signal
// with 40 connected slots. Each listener and each slot adds the data to a counter. Prints
// "ratio qt/ours = X" (above 1: the notification is faster).
#include "notify.h"
#include "ratio_reporter.h"

#include <QObject>

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

constexpr int kListeners = 40;
constexpr int kAnnouncements = 1000000;
volatile std::intptr_t g_sum = 0;

template <int N> void listener(int flag, void *data) {
    if (flag & 0x100)
        g_sum = g_sum + reinterpret_cast<std::intptr_t>(data) + N;
}

template <int... N> void register_all(std::integer_sequence<int, N...>) {
    (notify_register(0x100, &listener<N>), ...);
}

class Announcer : public QObject {
    Q_OBJECT
  signals:
    void changed(int flag, void *data);
};

void BM_Notify(benchmark::State &state) {
    notify_free();
    register_all(std::make_integer_sequence<int, kListeners>{});
    for (auto _ : state)
        for (int i = 0; i < kAnnouncements; i++)
            notify_change_no_refresh(0x100, reinterpret_cast<void *>(std::intptr_t{i & 1}));
    notify_free();
}

void BM_QtSignal(benchmark::State &state) {
    Announcer announcer;
    for (int n = 0; n < kListeners; n++)
        QObject::connect(&announcer, &Announcer::changed, [n](int flag, void *data) {
            if (flag & 0x100)
                g_sum = g_sum + reinterpret_cast<std::intptr_t>(data) + n;
        });
    for (auto _ : state)
        for (int i = 0; i < kAnnouncements; i++)
            emit announcer.changed(0x100, reinterpret_cast<void *>(std::intptr_t{i & 1}));
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("notify_dispatch", BM_Notify)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("qt_signal", BM_QtSignal)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("qt", "qt_signal", "notify_dispatch");
    benchmark::Shutdown();
    return 0;
}

#include "notify_dispatch_bench.moc"
