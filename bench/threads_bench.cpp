// The library lock against std::recursive_mutex, and a pool round against starting and joining
// std::threads for the same work.
#include "kestrum/platform/threads.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void BM_LibraryLock(benchmark::State &state) {
    // Until the thread layer is on, library locks do nothing: measure them taken.
    ksm_thread_init();
    // Static, so all the benchmark's threads compete for one lock; the counter n is local to each
    // thread and adds no sharing of its own.
    static ksm_mutex lock = {};
    long n = 0;
    for (auto _ : state) {
        ksm_mutex_begin(&lock);
        benchmark::DoNotOptimize(++n);
        ksm_mutex_end(&lock);
    }
}
// Runs with 1, 2 and 4 threads: the first shows the cost without contention.
BENCHMARK(BM_LibraryLock)->ThreadRange(1, 4);

void BM_StdRecursiveMutex(benchmark::State &state) {
    static std::recursive_mutex lock;
    long n = 0;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> g(lock);
        benchmark::DoNotOptimize(++n);
    }
}
BENCHMARK(BM_StdRecursiveMutex)->ThreadRange(1, 4);

// The work of one worker in both round benchmarks. It is so small that the time measured is nearly
// all starting and waiting.
void add_one(void *arg, int) {
    static_cast<std::atomic<long> *>(arg)->fetch_add(1);
}

// The pool and its slots are set up before the timing starts, so a pass costs one run and one
// wait. total is declared in this function and must outlive the pool's work.
void BM_PoolRound(benchmark::State &state) {
    const int workers = static_cast<int>(state.range(0));
    ksm_thread_pool *pool = ksm_thread_create_pool(workers);
    std::atomic<long> total{0};
    for (int i = 0; i < workers; ++i)
        ksm_thread_set_pool(pool, i, add_one, &total);
    for (auto _ : state) {
        ksm_thread_run_pool(pool);
        ksm_thread_wait_pool(pool);
    }
    ksm_thread_destroy_pool(pool);
}
// The work happens on other threads, so wall time is measured, not the CPU time of the calling
// thread.
BENCHMARK(BM_PoolRound)->Arg(4)->UseRealTime();

void BM_StdThreadsRound(benchmark::State &state) {
    const int workers = static_cast<int>(state.range(0));
    std::atomic<long> total{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        // i is captured by value because it changes while the threads start; total may go by
        // reference since all are joined within the pass.
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([&total, i] { add_one(&total, i); });
        for (std::thread &t : threads)
            t.join();
    }
}
BENCHMARK(BM_StdThreadsRound)->Arg(4)->UseRealTime();

} // namespace
