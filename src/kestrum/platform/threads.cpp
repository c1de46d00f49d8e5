#include "kestrum/platform/threads.h"
#include "kestrum/platform/console.h"
#include "thread_layer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <setjmp.h>
#include <unistd.h>

// Threads on pthreads.
//
// A ksm_thread handle is a serial number that names a control block in a registry; the registry
// forgets the block when its thread ends, so a stale handle fails cleanly instead of reaching a
// thread that no longer exists (pthread ids of ended threads must not be used).
//
// Suspension keeps a count per thread, as the Windows thread API does:
// - a thread that suspends itself (the pool workers) waits on its own condition variable;
// - another thread is stopped by the stop signal, whose handler waits in sigsuspend until the
//   count is back to 0 and the restart signal arrives. The restart signal is blocked while the
//   handler runs, so a restart sent between the handler's check and sigsuspend is not lost.
// Every path of the layer that holds one of its own locks blocks the stop signal first, so a
// thread is never stopped while it holds the registry or a control block. A thread stopped from
// outside may still hold any other lock (a library lock, the allocator's): like SuspendThread,
// ksm_thread_suspend is for threads whose state the caller knows.
//
// Killing closes the handle at once and ends the thread where it is safe to end it:
// - a thread stopped by the stop signal stands at an arbitrary instruction of the interrupted
//   code, where no C++ frame can be unwound (the personality routine finds no call site there and
//   calls std::terminate). Its stop handler jumps to the landing point of the start wrapper,
//   leaving the interrupted frames as they are, and the thread returns from its start routine
//   with exit code 1, so that the C library frees its stack and runs its thread-local
//   destructors as for any thread that ends;
// - a thread that suspended itself waits at a call, and ends there through ksm_thread_exit(1),
//   unwinding its frames;
// - any other thread is cancelled and ends at its next cancellation point, unwinding its frames.
//   Cancellation never acts inside the stop handler.

namespace {

std::atomic<ksm_gui_events_hook> gui_events_hook{nullptr};

struct ThreadCtl {
    uintptr_t handle = 0;
    pthread_t pt{};
    std::atomic<uint32_t> ktid{0};
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
    std::atomic<int> suspend_count{0}; // changed only under m
    bool stop_signal_sent = false;     // under m: since the count was last 0
    std::atomic<bool> self_parked{false};
    std::atomic<bool> signal_stopped{false};
    std::atomic<bool> ended{false};
    // Set once by ksm_thread_kill, under m: the thread no longer waits while suspended.
    std::atomic<bool> kill_pending{false};
    // Set by ksm_thread_kill for a thread that it ends from the stop handler.
    std::atomic<bool> end_in_handler{false};
    // Where the stop handler of a spawned thread jumps to end it; set while landing_set.
    sigjmp_buf landing;
    std::atomic<bool> landing_set{false};
    // Start handshake of a spawned thread: 0 created, 1 running and known, 2 may go on.
    std::atomic<int> start_phase{0};

    ThreadCtl() = default;
    ThreadCtl(const ThreadCtl &) = delete;
    ThreadCtl &operator=(const ThreadCtl &) = delete;
    ~ThreadCtl() {
        pthread_cond_destroy(&cv);
        pthread_mutex_destroy(&m);
    }
};

// What the library's thread-local slot holds for a thread.
struct HandleBlock {
    std::shared_ptr<ThreadCtl> ctl;
};

struct Registry {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::map<uintptr_t, std::shared_ptr<ThreadCtl>> threads;
    uintptr_t next_handle = 0x100;
};

// Never destroyed: detached threads may still use it while the process exits.
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

// The signal handler finds its thread's control block here; initial-exec keeps the access free
// of allocation inside the handler.
thread_local ThreadCtl *tls_ctl __attribute__((tls_model("initial-exec"))) = nullptr;

pthread_mutex_t init_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_key_t self_key;
bool self_key_valid = false;
bool signals_installed = false;
std::atomic<uint32_t> main_ktid{0};
std::atomic<uintptr_t> main_handle{0};

uint32_t kernel_tid() {
    return static_cast<uint32_t>(gettid());
}

class StopSignalBlock {
  public:
    StopSignalBlock() {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, kestrum::thread_stop_signal());
        pthread_sigmask(SIG_BLOCK, &s, &old_);
    }
    ~StopSignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    StopSignalBlock(const StopSignalBlock &) = delete;
    StopSignalBlock &operator=(const StopSignalBlock &) = delete;

  private:
    sigset_t old_;
};

class PlainLock {
  public:
    explicit PlainLock(pthread_mutex_t &m) : m_(m) { pthread_mutex_lock(&m_); }
    ~PlainLock() { pthread_mutex_unlock(&m_); }
    PlainLock(const PlainLock &) = delete;
    PlainLock &operator=(const PlainLock &) = delete;

  private:
    pthread_mutex_t &m_;
};

void register_ctl(const std::shared_ptr<ThreadCtl> &ctl) {
    StopSignalBlock b;
    Registry &r = registry();
    PlainLock g(r.lock);
    ctl->handle = r.next_handle++;
    r.threads.emplace(ctl->handle, ctl);
}

void unregister_ctl(ThreadCtl *ctl) {
    StopSignalBlock b;
    Registry &r = registry();
    PlainLock g(r.lock);
    ctl->ended.store(true);
    r.threads.erase(ctl->handle);
}

std::shared_ptr<ThreadCtl> find_ctl(uintptr_t handle) {
    if (handle == 0)
        return nullptr;
    StopSignalBlock b;
    Registry &r = registry();
    PlainLock g(r.lock);
    auto it = r.threads.find(handle);
    return it == r.threads.end() ? nullptr : it->second;
}

// Signals the thread while it is known to be alive: it leaves the registry before it ends.
int signal_thread(ThreadCtl *ctl, int sig) {
    StopSignalBlock b;
    Registry &r = registry();
    PlainLock g(r.lock);
    if (ctl->ended.load())
        return ESRCH;
    return pthread_kill(ctl->pt, sig);
}

void stop_handler(int) {
    int saved_errno = errno;
    ThreadCtl *c = tls_ctl;
    if (c && (c->suspend_count.load() > 0 || c->end_in_handler.load())) {
        // A pending cancellation must not act in sigsuspend: its unwinding would leave this
        // handler into the interrupted code. (glibc's pthread_setcancelstate only changes an
        // atomic word of the thread, which a signal handler may do.)
        int cancel_state = PTHREAD_CANCEL_ENABLE;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
        sigset_t wait_mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &wait_mask);
        sigdelset(&wait_mask, kestrum::thread_restart_signal());
        c->signal_stopped.store(true);
        while (c->suspend_count.load() > 0 && !c->kill_pending.load())
            sigsuspend(&wait_mask);
        if (c->end_in_handler.load() && c->landing_set.exchange(false))
            siglongjmp(c->landing, 1);
        c->signal_stopped.store(false);
        // A thread killed while it was stopped goes on to its next cancellation point; when it
        // was stopped inside a blocking call, the cancellation acts here, as it would there.
        pthread_setcancelstate(cancel_state, nullptr);
    }
    errno = saved_errno;
}

void restart_handler(int) {}

void install_signals() {
    if (signals_installed)
        return;
    struct sigaction sa = {};
    sa.sa_handler = restart_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(kestrum::thread_restart_signal(), &sa, nullptr);
    sa.sa_handler = stop_handler;
    sigaddset(&sa.sa_mask, kestrum::thread_restart_signal());
    sigaction(kestrum::thread_stop_signal(), &sa, nullptr);
    signals_installed = true;
}

void unblock_thread_signals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, kestrum::thread_stop_signal());
    sigaddset(&s, kestrum::thread_restart_signal());
    pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

void attach_block(HandleBlock *b) {
    pthread_setspecific(self_key, b);
    tls_ctl = b->ctl.get();
}

// Releases the calling thread's handle block: its handle stops naming a thread. The stop signal
// stays blocked, as the thread is about to end.
void release_own_block() {
    if (!self_key_valid)
        return;
    auto *b = static_cast<HandleBlock *>(pthread_getspecific(self_key));
    if (!b)
        return;
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, kestrum::thread_stop_signal());
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
    pthread_setspecific(self_key, nullptr);
    tls_ctl = nullptr;
    unregister_ctl(b->ctl.get());
    delete b;
}

// Key destructor: a thread the library did not start leaves with the handle ksm_gettid made.
void destroy_block(void *p) {
    auto *b = static_cast<HandleBlock *>(p);
    tls_ctl = nullptr;
    unregister_ctl(b->ctl.get());
    delete b;
}

HandleBlock *block_for_current_thread() {
    try {
        auto ctl = std::make_shared<ThreadCtl>();
        ctl->pt = pthread_self();
        ctl->ktid.store(kernel_tid());
        auto *b = new HandleBlock{ctl};
        register_ctl(ctl);
        attach_block(b);
        return b;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void sleep_milliseconds(unsigned long ms) {
    timespec t;
    t.tv_sec = static_cast<time_t>(ms / 1000);
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void self_suspend(ThreadCtl *c) {
    {
        StopSignalBlock b;
        // A cancelled wait returns with the lock taken; the guard releases it as the frames
        // unwind.
        PlainLock g(c->m);
        if (!c->kill_pending.load()) {
            c->suspend_count.fetch_add(1);
            c->self_parked.store(true);
            while (c->suspend_count.load() > 0 && !c->kill_pending.load())
                pthread_cond_wait(&c->cv, &c->m);
            c->self_parked.store(false);
        }
        if (!c->kill_pending.load())
            return;
    }
    ksm_thread_exit(1);
}

// Ends another thread (see the top of the file); false when it has ended or is being killed.
bool kill_other(ThreadCtl *c) {
    StopSignalBlock b;
    PlainLock g(c->m);
    Registry &r = registry();
    PlainLock rg(r.lock);
    if (c->ended.load() || c->kill_pending.load())
        return false;
    c->kill_pending.store(true);
    r.threads.erase(c->handle);
    int rc = 0;
    if (c->self_parked.load()) {
        pthread_cond_broadcast(&c->cv);
    } else if (c->stop_signal_sent && c->landing_set.load()) {
        // Stopped, or about to be: the handler ends the thread when it sees the flag.
        c->end_in_handler.store(true);
        rc = pthread_kill(c->pt, kestrum::thread_restart_signal());
    } else {
        rc = pthread_cancel(c->pt);
        // A stopped thread that has no landing point goes on to its next cancellation point.
        if (rc == 0 && c->stop_signal_sent)
            pthread_kill(c->pt, kestrum::thread_restart_signal());
    }
    return rc == 0;
}

// Stops another thread; returns 0 or the error of the failed signal.
int stop_other(ThreadCtl *c) {
    bool send;
    {
        StopSignalBlock b;
        PlainLock g(c->m);
        send = c->suspend_count.fetch_add(1) == 0;
        if (send)
            c->stop_signal_sent = true;
    }
    if (!send)
        return 0;
    int rc = signal_thread(c, kestrum::thread_stop_signal());
    if (rc != 0) {
        StopSignalBlock b;
        PlainLock g(c->m);
        if (c->suspend_count.fetch_sub(1) == 1)
            c->stop_signal_sent = false;
        return rc;
    }
    // Wait until the thread has really stopped, so that the caller can rely on it. A thread that
    // keeps the signal blocked is given two seconds; it stops when it unblocks the signal.
    for (int i = 0; i < 2000; ++i) {
        if (c->signal_stopped.load() || c->self_parked.load() || c->ended.load() ||
            c->suspend_count.load() == 0)
            break;
        sleep_milliseconds(1);
    }
    return 0;
}

// Counts one suspension down; returns false when the thread was not suspended.
bool restart(ThreadCtl *c) {
    bool send = false;
    {
        StopSignalBlock b;
        PlainLock g(c->m);
        if (c->suspend_count.load() == 0)
            return false;
        if (c->suspend_count.fetch_sub(1) == 1) {
            send = c->stop_signal_sent;
            c->stop_signal_sent = false;
            pthread_cond_broadcast(&c->cv);
        }
    }
    if (send)
        signal_thread(c, kestrum::thread_restart_signal());
    return true;
}

struct SpawnParams {
    void (*start)(void *);
    void *arg;
    std::shared_ptr<ThreadCtl> ctl;
    HandleBlock *block;
};

// Releases the thread's handle block however the thread ends: return, ksm_thread_exit or
// cancellation by ksm_thread_kill.
struct ThreadEndGuard {
    ThreadEndGuard() = default;
    ThreadEndGuard(const ThreadEndGuard &) = delete;
    ThreadEndGuard &operator=(const ThreadEndGuard &) = delete;
    ~ThreadEndGuard() { release_own_block(); }
};

void *start_wrapper(void *p) {
    auto *params = static_cast<SpawnParams *>(p);
    std::shared_ptr<ThreadCtl> ctl = params->ctl;
    void (*start)(void *) = params->start;
    void *arg = params->arg;
    attach_block(params->block);
    delete params;

    ctl->pt = pthread_self();
    ctl->ktid.store(kernel_tid());
    ThreadEndGuard end_guard;
    // Landing of a kill from the stop handler. The signal mask is not restored: the stop and
    // restart signals stay blocked, as the thread is ending.
    if (sigsetjmp(ctl->landing, 0) != 0)
        return reinterpret_cast<void *>(static_cast<intptr_t>(1));
    ctl->landing_set.store(true);
    unblock_thread_signals();

    // The spawner registers the thread and fills the caller's record before letting it go, so
    // the function never sees an empty record and the thread never writes the caller's record.
    ctl->start_phase.store(1);
    ctl->start_phase.notify_all();
    ctl->start_phase.wait(1);
    try {
        start(arg);
    } catch (abi::__forced_unwind &) {
        ctl->landing_set.store(false);
        throw; // ksm_thread_exit or ksm_thread_kill: let the thread end
    } catch (...) {
        ksm_message_box("A thread ended with an unhandled exception", "Kestrum", KSM_MB_ICONERROR);
    }
    ctl->landing_set.store(false);
    return nullptr;
}

} // namespace

namespace kestrum {
int thread_stop_signal() {
    return SIGRTMIN + 5;
}
int thread_restart_signal() {
    return SIGRTMIN + 6;
}
unsigned long usleep_milliseconds(unsigned long microseconds) {
    return microseconds / 1000;
}

int resume_thread(ksm_thread *record, bool report) {
    if (!record)
        return 0;
    std::shared_ptr<ThreadCtl> ctl;
    // Wait until the thread is suspended; a thread that has ended counts as suspended, and
    // resuming it fails below.
    for (;;) {
        ctl = find_ctl(record->handle);
        if (!ctl || ctl->suspend_count.load() > 0)
            break;
        sleep_milliseconds(10);
    }
    if (ctl && restart(ctl.get()))
        return 1;
    if (report) {
        char text[64];
        snprintf(text, sizeof text, "Unable to resume Thread 0x%lx",
                 static_cast<unsigned long>(record->handle));
        errno = ESRCH;
        win32_error(1, text);
    }
    return 0;
}
} // namespace kestrum

extern "C" {

const ksm_thread _null_thread_id = {0, 0};

int ksm_thread_init(void) {
    if (kestrum::thread_layer_on.load())
        return 1;
    PlainLock g(init_lock);
    if (kestrum::thread_layer_on.load())
        return 1;
    ksm_mutex_create(&csect);
    install_signals();
    if (!self_key_valid)
        self_key_valid = pthread_key_create(&self_key, destroy_block) == 0;
    HandleBlock *block = nullptr;
    if (self_key_valid) {
        block = static_cast<HandleBlock *>(pthread_getspecific(self_key));
        if (!block)
            block = block_for_current_thread();
    }
    // The main thread's record is in place before any other thread can see the layer on.
    main_handle.store(block ? block->ctl->handle : 0);
    main_ktid.store(kernel_tid());
    kestrum::thread_layer_on.store(true);
    return 1;
}

int ksm_thread_fini(void) {
    if (!kestrum::thread_layer_on.load())
        return 1;
    PlainLock g(init_lock);
    if (ksm_thread_ismain() && self_key_valid) {
        release_own_block();
        // The main thread's stop signal was blocked for an ending thread; it goes on here.
        unblock_thread_signals();
        pthread_key_delete(self_key);
        self_key_valid = false;
    }
    kestrum::thread_layer_on.store(false);
    return 1;
}

int ksm_thread_spawn(ksm_thread *record, void *ignored, void (*start)(void *), void *arg) {
    if (!kestrum::thread_layer_on.load() && !ksm_thread_init())
        return 0;
    if (!start)
        return 0;
    std::shared_ptr<ThreadCtl> ctl;
    SpawnParams *params = nullptr;
    try {
        ctl = std::make_shared<ThreadCtl>();
        auto block = std::make_unique<HandleBlock>(HandleBlock{ctl});
        params = new SpawnParams{start, arg, ctl, block.get()};
        (void)block.release(); // owned by params from here
    } catch (const std::bad_alloc &) {
        return 0;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t pt;
    int rc = pthread_create(&pt, &attr, start_wrapper, params);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete params->block;
        delete params;
        errno = rc;
        win32_error(1, "Create Thread failed");
        return 0;
    }
    ctl->start_phase.wait(0);
    register_ctl(ctl);
    if (record) {
        kestrum::MutexGuard g(csect);
        if (record->handle == 0 && record->id == 0)
            *record = {ctl->handle, ctl->ktid.load()};
    }
    ctl->start_phase.store(2);
    ctl->start_phase.notify_all();
    return 2;
}

void ksm_thread_exit(int code) {
    release_own_block();
    pthread_exit(reinterpret_cast<void *>(static_cast<intptr_t>(code)));
}

int ksm_thread_collect(ksm_thread *record) {
    if (record)
        *record = _null_thread_id;
    return 0;
}

int ksm_thread_status(void) {
    return 6;
}

int ksm_thread_kill(ksm_thread *record) {
    if (!record || (record->handle == 0 && record->id == 0))
        return 0;
    std::shared_ptr<ThreadCtl> ctl = find_ctl(record->handle);
    if (!ctl)
        return 0;
    if (ctl.get() == tls_ctl)
        ksm_thread_exit(1);
    return kill_other(ctl.get()) ? 1 : 0;
}

int ksm_thread_suspend(ksm_thread *record) {
    if (!record)
        return 0;
    std::shared_ptr<ThreadCtl> ctl = find_ctl(record->handle);
    int rc = ESRCH;
    if (ctl && ctl.get() == tls_ctl) {
        self_suspend(ctl.get());
        return 1;
    }
    if (ctl)
        rc = stop_other(ctl.get());
    if (rc == 0)
        return 1;
    errno = rc;
    win32_error(1, "Suspend Thread failed");
    return 0;
}

int ksm_thread_suspended(ksm_thread *record) {
    if (!record)
        return 0;
    std::shared_ptr<ThreadCtl> ctl = find_ctl(record->handle);
    return !ctl || ctl->suspend_count.load() > 0;
}

int ksm_thread_resume(ksm_thread *record) {
    return kestrum::resume_thread(record, true);
}

ksm_thread ksm_gettid(void) {
    ksm_thread t = {0, kernel_tid()};
    if (!kestrum::thread_layer_on.load() || !self_key_valid)
        return t;
    auto *b = static_cast<HandleBlock *>(pthread_getspecific(self_key));
    if (!b)
        b = block_for_current_thread();
    if (b)
        t.handle = b->ctl->handle;
    return t;
}

ksm_thread ksm_main_tid(void) {
    return {main_handle.load(), main_ktid.load()};
}

int ksm_thread_ismain(void) {
    if (!kestrum::thread_layer_on.load())
        return 1;
    return kernel_tid() == main_ktid.load();
}

int ksm_thread_equal(const ksm_thread *a, const ksm_thread *b) {
    if (!kestrum::thread_layer_on.load())
        return 1;
    return a && b && a->id == b->id;
}

int ksm_errno(void) {
    return errno;
}

void ksm_thread_yield(void) {}

int ksm_sleep(unsigned seconds) {
    sleep_milliseconds(static_cast<unsigned long>(seconds) * 1000UL);
    return 1;
}

int ksm_usleep(unsigned long microseconds) {
    unsigned long ms = kestrum::usleep_milliseconds(microseconds);
    if (ms == 0)
        sched_yield();
    else
        sleep_milliseconds(ms);
    return 0;
}

ksm_gui_events_hook ksm_set_gui_events_hook(ksm_gui_events_hook hook) {
    return gui_events_hook.exchange(hook);
}

void ksm_gui_add_events(void) {
    if (ksm_gui_events_hook hook = gui_events_hook.load())
        hook();
}

int ksm_get_ncpus(void) {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

} // extern "C"
