#include "internal/thread_layer.h"
#include "kestrum/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {
ksm_thread main_thread = {0, 0};
}

extern "C" {

const ksm_thread _null_thread_id = {0, 0};

int ksm_thread_init(void) {
    if (kestrum::thread_layer_on.load())
        return 1;
    ksm_mutex_create(&csect);
    kestrum::thread_layer_on.store(true);
    main_thread = ksm_gettid();
    return 1;
}

int ksm_thread_fini(void) {
    kestrum::thread_layer_on.store(false);
    return 1;
}

ksm_thread ksm_gettid(void) {
    ksm_thread t;
    t.handle = static_cast<uintptr_t>(pthread_self());
    t.id = static_cast<uint32_t>(syscall(SYS_gettid));
    return t;
}

ksm_thread ksm_main_tid(void) { return main_thread; }

int ksm_thread_ismain(void) {
    if (!kestrum::thread_layer_on.load())
        return 1;
    return ksm_gettid().id == main_thread.id;
}

int ksm_thread_equal(const ksm_thread *a, const ksm_thread *b) {
    if (!kestrum::thread_layer_on.load())
        return 1;
    return a && b && a->id == b->id;
}

} // extern "C"
