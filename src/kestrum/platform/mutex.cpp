#include "kestrum/platform/threads.h"
#include "thread_layer.h"

#include <pthread.h>

namespace kestrum {
std::atomic<bool> thread_layer_on{false};
}

namespace {
// Serialises the first creation of any lock, so that two threads making the first use of
// the same zero-filled record at once create it only once.
pthread_mutex_t creation_lock = PTHREAD_MUTEX_INITIALIZER;

bool is_created(const ksm_mutex *m) {
    return __atomic_load_n(&m->created, __ATOMIC_ACQUIRE) != 0;
}

void create_locked(ksm_mutex *m) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m->cs, &attr);
    pthread_mutexattr_destroy(&attr);
    m->count = 0;
    __atomic_store_n(&m->created, 1, __ATOMIC_RELEASE);
}
} // namespace

extern "C" {

ksm_mutex csect = {};
ksm_mutex KSM_GLOBAL_GDT_MUTEX = {};

int ksm_mutex_create(ksm_mutex *m) {
    if (!m || is_created(m))
        return 1;
    pthread_mutex_lock(&creation_lock);
    if (!is_created(m))
        create_locked(m);
    pthread_mutex_unlock(&creation_lock);
    return 1;
}

int ksm_mutex_begin(ksm_mutex *m) {
    if (!m || !kestrum::thread_layer_on.load(std::memory_order_acquire))
        return 0;
    ksm_mutex_create(m);
    pthread_mutex_lock(&m->cs);
    ++m->count;
    return 1;
}

int ksm_mutex_end(ksm_mutex *m) {
    if (!m || !kestrum::thread_layer_on.load(std::memory_order_acquire))
        return 0;
    ksm_mutex_create(m);
    // Only the holder may count down; an end without a matching begin does nothing.
    if (pthread_mutex_trylock(&m->cs) != 0)
        return 0;
    if (m->count > 0) {
        --m->count;
        pthread_mutex_unlock(&m->cs);
    }
    pthread_mutex_unlock(&m->cs);
    return 0;
}

void ksm_mutex_destroy(ksm_mutex *m) {
    if (!m || !kestrum::thread_layer_on.load(std::memory_order_acquire))
        return;
    pthread_mutex_lock(&creation_lock);
    if (is_created(m)) {
        pthread_mutex_destroy(&m->cs);
        m->count = 0;
        __atomic_store_n(&m->created, 0, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&creation_lock);
}

void ksm_mutex_clean(void) {
    ksm_mutex_destroy(&csect);
}

} // extern "C"
