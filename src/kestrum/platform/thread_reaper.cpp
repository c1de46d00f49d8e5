#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "thread_layer.h"

#include <climits>
#include <cstring>
#include <pthread.h>

// Reaper functions, run every 200 ms by one background thread while any is registered, and
// thread-local storage slots.

namespace {

struct Reaper {
    void (*fn)(void *);
    void *arg;
    int key;
};

// All plain data: the reaper thread may still run while the process exits.
ksm_mutex reaper_lock = {};
Reaper *reapers = nullptr;
int reaper_count = 0;
int reaper_capacity = 0;
bool reaper_running = false;
int reaper_next_key = 1;
ksm_thread reaper_thread = {0, 0};

void reaper_loop(void *) {
    for (;;) {
        ksm_mutex_begin(&reaper_lock);
        if (reaper_count == 0) {
            reaper_running = false;
            ksm_mutex_end(&reaper_lock);
            return;
        }
        // Indexes, not pointers: a reaper may add or delete reapers while it runs.
        for (int i = 0; i < reaper_count; ++i) {
            Reaper r = reapers[i];
            r.fn(r.arg);
        }
        ksm_mutex_end(&reaper_lock);
        ksm_usleep(200000);
    }
}

} // namespace

namespace kestrum {
bool reaper_thread_running() {
    MutexGuard g(reaper_lock);
    return reaper_running;
}
} // namespace kestrum

extern "C" {

int ksm_thread_add_reaper(void (*fn)(void *), void *arg) {
    if (!fn)
        return 0;
    if (!kestrum::thread_layer_on.load())
        ksm_thread_init();
    kestrum::MutexGuard g(reaper_lock);
    if (!reaper_running) {
        reaper_running = true;
        reaper_thread = _null_thread_id;
        if (ksm_thread_spawn(&reaper_thread, nullptr, reaper_loop, nullptr) != 2) {
            reaper_running = false;
            return 0;
        }
    }
    if (reaper_count == reaper_capacity) {
        int capacity = reaper_capacity ? reaper_capacity * 2 : 8;
        reapers = static_cast<Reaper *>(
            realloc_array_or_die(reapers, static_cast<size_t>(capacity), sizeof(Reaper)));
        reaper_capacity = capacity;
    }
    int key = reaper_next_key++;
    reapers[reaper_count++] = {fn, arg, key};
    return key;
}

void ksm_thread_delete_reaper(int key) {
    kestrum::MutexGuard g(reaper_lock);
    for (int i = 0; i < reaper_count; ++i) {
        if (reapers[i].key != key)
            continue;
        memmove(&reapers[i], &reapers[i + 1], (reaper_count - i - 1) * sizeof(Reaper));
        --reaper_count;
        break;
    }
    if (reaper_count == 0) {
        safe_free(reapers);
        reapers = nullptr;
        reaper_capacity = 0;
    }
}

int ksm_tls_create(void) {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0)
        return -1;
    if (key > static_cast<pthread_key_t>(INT_MAX)) {
        pthread_key_delete(key);
        return -1;
    }
    return static_cast<int>(key);
}

void ksm_tls_set_value(int slot, void *value) {
    if (slot >= 0)
        pthread_setspecific(static_cast<pthread_key_t>(slot), value);
}

void *ksm_tls_get_value(int slot) {
    if (slot < 0)
        return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

void ksm_tls_destroy(int slot) {
    if (slot >= 0)
        pthread_key_delete(static_cast<pthread_key_t>(slot));
}

} // extern "C"
