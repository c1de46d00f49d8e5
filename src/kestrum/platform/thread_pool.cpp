#include "kestrum/platform/threads.h"
#include "thread_layer.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <new>

// Running one function on several threads: ksm_thread_mfork and the thread pools.

namespace {

struct MforkState {
    int extra = 0; // n - 1
    unsigned char *busy = nullptr;
    ksm_thread *threads = nullptr;
    ksm_mutex lock = {};
    void (*fn)(void *, int) = nullptr;
    void **values = nullptr;
};

struct MforkShare {
    MforkState *state;
    int index;
};

// Gives up the processor for about 100 microseconds between looks at the extra threads.
void short_pause() {
    timespec t = {0, 100000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Waits until no thread of `threads` is busy (the flags are guarded by `lock`), collecting
// each that is not at every look and pausing between looks.
void collect_when_idle(ksm_mutex &lock, const unsigned char *busy, ksm_thread *threads, int count,
                       void (*pause)()) {
    for (;;) {
        bool any_busy = false;
        {
            kestrum::MutexGuard g(lock);
            for (int i = 0; i < count; ++i) {
                if (busy[i])
                    any_busy = true;
                else
                    ksm_thread_collect(&threads[i]);
            }
        }
        if (!any_busy)
            break;
        pause();
    }
}

void mfork_thread(void *p) {
    auto *share = static_cast<MforkShare *>(p);
    MforkState *s = share->state;
    s->fn(s->values[share->index], share->index);
    kestrum::MutexGuard g(s->lock);
    s->busy[share->index] = 0;
}

// Worker states.
enum : int { kIdle = 0, kRunning = 1, kEnd = 2 };

struct PoolWorker {
    void (*fn)(void *, int) = nullptr;
    void *arg = nullptr;
    std::atomic<int> state{kIdle};
};

struct WorkerStart {
    ksm_thread_pool *pool;
    int index;
};

} // namespace

struct ksm_thread_pool {
    int count = 0;
    unsigned char *busy = nullptr; // 1 while the worker thread exists
    ksm_thread *threads = nullptr;
    ksm_mutex lock = {};
    PoolWorker *workers = nullptr;
    WorkerStart *starts = nullptr;
};

namespace {

// A worker suspends itself while idle. It runs its function only when it finds the state that
// ksm_thread_run_pool set, and goes back to idle only from that state, so a request to end that
// arrives while the function runs is never overwritten.
void pool_worker(void *p) {
    auto *start = static_cast<WorkerStart *>(p);
    ksm_thread_pool *pool = start->pool;
    const int index = start->index;
    PoolWorker &w = pool->workers[index];
    ksm_thread self = ksm_gettid();
    for (;;) {
        if (w.state.load() == kEnd)
            break;
        ksm_thread_suspend(&self);
        int s = w.state.load();
        if (s == kEnd)
            break;
        if (s == kRunning) {
            if (w.fn)
                w.fn(w.arg, index);
            int running = kRunning;
            w.state.compare_exchange_strong(running, kIdle);
        }
    }
    kestrum::MutexGuard g(pool->lock);
    pool->busy[index] = 0;
}

void free_pool(ksm_thread_pool *pool) {
    ksm_mutex_destroy(&pool->lock);
    delete[] pool->busy;
    delete[] pool->threads;
    delete[] pool->workers;
    delete[] pool->starts;
    delete pool;
}

// Ends the first `started` workers in order and frees the pool.
void end_workers(ksm_thread_pool *pool, int started) {
    for (int i = 0; i < started; ++i) {
        pool->workers[i].state.store(kEnd);
        kestrum::resume_thread(&pool->threads[i], false);
    }
    collect_when_idle(pool->lock, pool->busy, pool->threads, started, [] { ksm_usleep(10000); });
    free_pool(pool);
}

} // namespace

extern "C" {

int ksm_thread_mfork(int n, void (*fn)(void *value, int index), void **values) {
    if (n <= 0 || !fn || !values)
        return 1;
    if (n == 1) {
        fn(values[0], 0);
        return 1;
    }
    if (!kestrum::thread_layer_on.load())
        ksm_thread_init();
    std::unique_ptr<MforkState> state(new (std::nothrow) MforkState);
    std::unique_ptr<unsigned char[]> busy(new (std::nothrow) unsigned char[n - 1]());
    std::unique_ptr<ksm_thread[]> threads(new (std::nothrow) ksm_thread[n - 1]());
    std::unique_ptr<MforkShare[]> shares(new (std::nothrow) MforkShare[n - 1]);
    if (!state || !busy || !threads || !shares) {
        // No memory for the bookkeeping: the caller does all the work.
        for (int i = 0; i < n; ++i)
            fn(values[i], i);
        return 1;
    }
    MforkState *s = state.get();
    s->extra = n - 1;
    s->busy = busy.get();
    s->threads = threads.get();
    s->fn = fn;
    s->values = values;
    for (int i = 0; i < n - 1; ++i) {
        shares[i] = {s, i};
        s->threads[i] = _null_thread_id;
        {
            kestrum::MutexGuard g(s->lock);
            s->busy[i] = 1;
        }
        if (ksm_thread_spawn(&s->threads[i], nullptr, mfork_thread, &shares[i]) != 2) {
            fn(values[i], i);
            kestrum::MutexGuard g(s->lock);
            s->busy[i] = 0;
        }
    }
    fn(values[n - 1], n - 1);
    collect_when_idle(s->lock, s->busy, s->threads, n - 1, short_pause);
    ksm_mutex_destroy(&s->lock);
    return 1;
}

ksm_thread_pool *ksm_thread_create_pool(int workers) {
    if (workers < 0)
        return nullptr;
    if (!kestrum::thread_layer_on.load())
        ksm_thread_init();
    auto *pool = new (std::nothrow) ksm_thread_pool;
    if (!pool)
        return nullptr;
    pool->count = workers;
    pool->busy = new (std::nothrow) unsigned char[workers]();
    pool->threads = new (std::nothrow) ksm_thread[workers]();
    pool->workers = new (std::nothrow) PoolWorker[workers];
    pool->starts = new (std::nothrow) WorkerStart[workers];
    if (!pool->busy || !pool->threads || !pool->workers || !pool->starts) {
        free_pool(pool);
        return nullptr;
    }
    ksm_mutex_create(&pool->lock);
    for (int i = 0; i < workers; ++i) {
        pool->starts[i] = {pool, i};
        pool->threads[i] = _null_thread_id;
        pool->busy[i] = 1;
        if (ksm_thread_spawn(&pool->threads[i], nullptr, pool_worker, &pool->starts[i]) != 2) {
            // The workers started so far are told to end rather than cancelled: a cancelled
            // worker could still be reading the pool when it is freed.
            pool->busy[i] = 0;
            end_workers(pool, i);
            return nullptr;
        }
    }
    return pool;
}

void ksm_thread_set_pool(ksm_thread_pool *pool, int worker, void (*fn)(void *arg, int index),
                         void *arg) {
    if (!pool || worker < 0 || worker >= pool->count)
        return;
    pool->workers[worker].fn = fn;
    pool->workers[worker].arg = arg;
}

int ksm_thread_run_pool(ksm_thread_pool *pool) {
    if (!pool)
        return 0;
    for (int i = 0; i < pool->count; ++i) {
        pool->workers[i].state.store(kRunning);
        ksm_thread_resume(&pool->threads[i]);
    }
    return pool->count;
}

int ksm_thread_wait_pool(ksm_thread_pool *pool) {
    if (!pool)
        return 0;
    for (;;) {
        bool all_idle = true;
        for (int i = 0; i < pool->count; ++i)
            if (pool->workers[i].state.load() != kIdle)
                all_idle = false;
        if (all_idle)
            return pool->count;
        ksm_usleep(10000);
    }
}

void ksm_thread_destroy_pool(ksm_thread_pool *pool) {
    if (pool)
        end_workers(pool, pool->count);
}

} // extern "C"
