#pragma once
// Recursive locks created on first use, the library-wide locks, threads, pools,
// reaper functions and thread-local storage slots.
//
// The thread layer reserves the real-time signals SIGRTMIN+5 and SIGRTMIN+6 to stop and restart
// threads (ksm_thread_suspend, ksm_thread_resume); a thread that blocks them cannot be suspended
// by another thread.

#include <cstdint>
#include <pthread.h>

extern "C" {

// A zero-filled record is a valid, not yet created lock.
struct ksm_mutex {
    int32_t created;
    pthread_mutex_t cs;
    int32_t count;
};

extern ksm_mutex csect;                // innermost library-wide lock
extern ksm_mutex KSM_GLOBAL_GDT_MUTEX; // held around every use of the geodetic library

int ksm_mutex_begin(ksm_mutex *m);
int ksm_mutex_end(ksm_mutex *m);
int ksm_mutex_create(ksm_mutex *m);
void ksm_mutex_destroy(ksm_mutex *m);
void ksm_mutex_clean(void);

// A thread: the library's handle of it (opaque, never reused within a process) and the
// kernel thread id. A handle stops working when its thread ends.
struct ksm_thread {
    uintptr_t handle;
    uint32_t id;
};
extern const ksm_thread _null_thread_id;

int ksm_thread_init(void);
int ksm_thread_fini(void);
int ksm_thread_spawn(ksm_thread *record, void *ignored, void (*start)(void *), void *arg);
[[noreturn]] void ksm_thread_exit(int code);
int ksm_thread_collect(ksm_thread *record);
int ksm_thread_status(void);
// Ends the thread with exit code 1 and closes its handle at once (the record is not reset):
// - a thread suspended by another one ends at once where it stopped; its frames are not unwound
//   (objects they own are not destroyed, locks they hold stay taken), so, as for suspending it,
//   the caller must know its state. A thread the library did not start is let go on instead;
// - a thread that suspended itself (an idle pool worker) ends from its wait, unwinding its frames;
// - any other thread is cancelled: it ends at its next cancellation point (a blocking call, a
//   sleep, a wait), unwinding its C++ frames. A thread that computes without reaching such a
//   point goes on until it does; locks it took with ksm_mutex_begin stay taken.
int ksm_thread_kill(ksm_thread *record);
int ksm_thread_suspend(ksm_thread *record);
int ksm_thread_suspended(ksm_thread *record);
int ksm_thread_resume(ksm_thread *record);
ksm_thread ksm_gettid(void);
ksm_thread ksm_main_tid(void);
int ksm_thread_ismain(void);
int ksm_thread_equal(const ksm_thread *a, const ksm_thread *b);
int ksm_errno(void);
void ksm_thread_yield(void);
int ksm_sleep(unsigned seconds);
int ksm_usleep(unsigned long microseconds);
int ksm_get_ncpus(void);

// A wait of a GUI program's GUI thread for a worker that may itself wait for the GUI thread (for a
// cross-thread event from the GUI glue's pool): the glue installs a hook that lets those events
// through, and the waiting loop calls ksm_gui_add_events between its sleeps. Without a hook (no
// GUI in the process) the call does nothing. The hook may be called from any thread.
typedef void (*ksm_gui_events_hook)(void);
ksm_gui_events_hook ksm_set_gui_events_hook(ksm_gui_events_hook hook);
void ksm_gui_add_events(void);

int ksm_thread_mfork(int n, void (*fn)(void *value, int index), void **values);

struct ksm_thread_pool;
ksm_thread_pool *ksm_thread_create_pool(int workers);
void ksm_thread_set_pool(ksm_thread_pool *pool, int worker, void (*fn)(void *arg, int index),
                         void *arg);
int ksm_thread_run_pool(ksm_thread_pool *pool);
int ksm_thread_wait_pool(ksm_thread_pool *pool);
void ksm_thread_destroy_pool(ksm_thread_pool *pool);

int ksm_thread_add_reaper(void (*fn)(void *), void *arg);
void ksm_thread_delete_reaper(int key);

int ksm_tls_create(void);
void ksm_tls_set_value(int slot, void *value);
void *ksm_tls_get_value(int slot);
void ksm_tls_destroy(int slot);

} // extern "C"

namespace kestrum {
// Scoped entry of a library lock.
class MutexGuard {
  public:
    explicit MutexGuard(ksm_mutex &m) : m_(m) { ksm_mutex_begin(&m_); }
    ~MutexGuard() { ksm_mutex_end(&m_); }
    MutexGuard(const MutexGuard &) = delete;
    MutexGuard &operator=(const MutexGuard &) = delete;

  private:
    ksm_mutex &m_;
};
} // namespace kestrum
