/*
 * Runs worker threads on top of the ksm_thread calls, and builds a timer and a file queue on the
 * same base. Starting hands a heap block to the new thread, which frees it and enters the body;
 * stopping clears a run flag that the body has to poll, then waits for the alive flag to drop. The
 * timer's thread starts in its constructor and calls back only while enabled. A derived class has
 * to stop its worker in its own destructor, since its members are gone once the base destructor
 * runs.
 */
#include "kestrum_ng/ksm_threads.h"

#include "kestrum/platform/error.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

// Allocated by start_on and freed once: by take_block in the new thread, or by start_on itself if
// the spawn fails.
struct CKSMThread::StartBlock {
    CKSMThread *thread;
    void *argument;
};

// ---- CKSMThread ----

namespace {
// Clears the alive flag of the object whose thread this is when the thread ends without
// unwinding the frame that holds its AliveGuard.
struct ExitMark {
    std::atomic<bool> *alive = nullptr;
    ExitMark() = default;
    ExitMark(const ExitMark &) = delete;
    ExitMark &operator=(const ExitMark &) = delete;
    ~ExitMark() {
        if (alive)
            alive->store(false, std::memory_order_release);
    }
};
thread_local ExitMark exit_mark;
} // namespace

CKSMThread::AliveGuard::AliveGuard(CKSMThread *t) : thread(t) {
    exit_mark.alive = &thread->m_alive;
}

CKSMThread::AliveGuard::~AliveGuard() {
    // Once the alive flag is false the owner may destroy the object, so the exit mark has to
    // forget it first. The store below is the guard's last access to the object; its release order
    // pairs with the acquire in IsRunning.
    exit_mark.alive = nullptr;
    thread->m_alive.store(false, std::memory_order_release);
}

CKSMThread::CKSMThread() : m_thread(_null_thread_id) {}

CKSMThread::~CKSMThread() {
    if (!IsRunning())
        return;
    // An owner that did not stop its worker: ask it to end, then force it as the last resort.
    m_run.store(false);
    // Up to 5000 rounds of about a millisecond each, so roughly five seconds pass before force is
    // used.
    for (int i = 0; i < 5000 && IsRunning(); ++i)
        resume_or_sleep();
    if (IsRunning())
        Terminate();
}

bool CKSMThread::Start(void *argument, ThreadPriority, bool suspended) {
    return start_on(&CKSMThread::ThreadFunc, argument, suspended);
}

bool CKSMThread::start_on(void (*entry)(void *), void *argument, bool suspended) {
    auto *block = new StartBlock{this, argument};
    m_thread = _null_thread_id;
    // Both flags are set before the spawn, because the worker may finish before that call returns;
    // setting m_alive afterwards would mark an ended thread as running.
    m_run.store(true);
    m_alive.store(true);
    if (ksm_thread_spawn(&m_thread, nullptr, entry, block) != 2) {
        delete block;
        m_alive.store(false);
        m_run.store(false);
        return false;
    }
    if (suspended)
        Suspend();
    return true;
}

CKSMThread *CKSMThread::take_block(void *block, void **argument) {
    auto *start = static_cast<StartBlock *>(block);
    CKSMThread *thread = start->thread;
    *argument = start->argument;
    delete start;
    return thread;
}

void CKSMThread::ThreadFunc(void *block) {
    void *argument = nullptr;
    CKSMThread *thread = take_block(block, &argument);
    AliveGuard guard{thread};
    thread->Work(argument);
}

void CKSMThread::resume_or_sleep() {
    // A worker that read its flag just before it was cleared may suspend itself at any time
    // after: every suspension seen while waiting for the end is resumed, so that the worker
    // comes back to its flag.
    if (IsSuspended())
        Resume();
    else
        Sleep(1);
}

// The wait for the body has no time limit, so a worker that does not poll Run keeps the caller
// here.
void CKSMThread::wait_for_end() {
    while (IsRunning())
        resume_or_sleep();
    // The thread's body has returned; wait until its task has left the process as well.
    if (m_thread.id != 0) {
        const std::string task = "/proc/self/task/" + std::to_string(m_thread.id);
        struct stat st {};
        // stat succeeds as long as the kernel lists the task; this second wait gives up after 5000
        // tries.
        for (int i = 0; i < 5000 && stat(task.c_str(), &st) == 0; ++i)
            Sleep(1);
    }
}

// The exchange lets only one caller do the waiting; a second call gets false at once.
bool CKSMThread::Stop() {
    if (!m_run.exchange(false))
        return false;
    if (m_thread.id != 0 && ksm_gettid().id == m_thread.id)
        return true; // the worker itself: it ends when its loop sees the flag
    wait_for_end();
    return true;
}

void CKSMThread::Exit(int) {}

void CKSMThread::Suspend() {
    ksm_thread_suspend(&m_thread);
}

void CKSMThread::Resume() {
    ksm_thread_resume(&m_thread);
}

bool CKSMThread::Terminate() {
    if (IsRunning()) {
        KSS_error_vprintf("CKSMThread: thread %u did not end when asked to stop; ending it\n",
                          m_thread.id);
        ksm_thread_kill(&m_thread);
        // Waits for the alive flag, which ExitMark clears if the thread ends without running its
        // AliveGuard destructor.
        for (int i = 0; i < 5000 && IsRunning(); ++i)
            Sleep(1);
    }
    return true;
}

bool CKSMThread::IsRunning() const {
    return m_alive.load(std::memory_order_acquire);
}

bool CKSMThread::IsSuspended() {
    return IsRunning() && ksm_thread_suspended(&m_thread) != 0;
}

bool CKSMThread::ThreadYield() {
    ksm_thread_yield();
    return true;
}

ksm_thread CKSMThread::GetCurrent() {
    return ksm_gettid();
}

void CKSMThread::Sleep(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool CKSMThread::SetPriority(ThreadPriority) {
    return false;
}

CKSMThread::ThreadPriority CKSMThread::GetPriority() const {
    return PriorityNormal;
}

unsigned long CKSMThread::GetSysID() const {
    return m_thread.id;
}

bool CKSMThread::Run() {
    return m_run.load();
}

// ---- CKSMMutex ----

CKSMMutex::CKSMMutex() {
    ksm_mutex_create(&m_mutex);
}

CKSMMutex::~CKSMMutex() {
    ksm_mutex_destroy(&m_mutex);
}

void CKSMMutex::Lock() {
    ksm_mutex_begin(&m_mutex);
}

void CKSMMutex::UnLock() {
    ksm_mutex_end(&m_mutex);
}

void CKSMMutex::CleanUp() {
    ksm_mutex_clean();
}

// ---- CKSMTimer ----

namespace {

uint32_t monotonic_ticks() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::mutex clock_lock;
uint32_t (*tick_source)() = &monotonic_ticks;
uint32_t last_tick = 0;
int64_t tick_base = 0;

} // namespace

// Extends a 32-bit millisecond tick to 64 bits: a tick lower than the last one means the counter
// has wrapped. After 4294967290, tick 5 gives 4294967301, which is 11 ms later. Calls must come
// more often than the wrap, about every 49.7 days, or one goes unseen.
int64_t CKSMTimer::GetTimeStampMS() {
    // The tick is read inside the lock because one read earlier but compared later would look like
    // a wrap. The source runs with the lock held, so it must not call GetTimeStampMS.
    std::lock_guard<std::mutex> hold(clock_lock);
    const uint32_t tick = tick_source();
    if (tick < last_tick)
        tick_base += int64_t{1} << 32;
    last_tick = tick;
    return tick + tick_base;
}

void CKSMTimer::SetTickSource(uint32_t (*source)()) {
    std::lock_guard<std::mutex> hold(clock_lock);
    tick_source = source != nullptr ? source : &monotonic_ticks;
}

CKSMTimer::CKSMTimer(int64_t interval, bool, void *data, int sleep)
    : m_data(data), m_sleep(sleep), m_interval(interval) {
    m_due.store(GetTimeStampMS() + interval);
    // The loop runs CKSMTimer::Work directly, so no call through this object's virtual table
    // races with the construction of a derived class; OnTimer comes only after Start.
    start_on(&CKSMTimer::TimerFunc, data, false);
}

CKSMTimer::~CKSMTimer() {
    m_alive.store(false);
    m_enabled.store(false);
    // The qualified name is needed: CKSMTimer::Stop only disables the callbacks and leaves the
    // thread running.
    CKSMThread::Stop();
}

void CKSMTimer::TimerFunc(void *block) {
    void *argument = nullptr;
    // The downcast holds because the CKSMTimer constructor is what passes TimerFunc to start_on.
    auto *timer = static_cast<CKSMTimer *>(take_block(block, &argument));
    AliveGuard guard{timer};
    timer->CKSMTimer::Work(argument);
}

void CKSMTimer::Start() {
    if (!m_enabled.load()) {
        // Set before the enabled flag, or the loop could see an old due time and fire at once.
        m_due.store(GetTimeStampMS() + m_interval);
        m_enabled.store(true);
    }
}

void CKSMTimer::Stop() {
    m_enabled.store(false);
}

void *CKSMTimer::GetData() const {
    return m_data.load();
}

void CKSMTimer::SetData(void *data) {
    m_data.store(data);
}

void CKSMTimer::Work(void *) {
    while (CKSMThread::Run()) {
        const int64_t now = GetTimeStampMS();
        if (now > m_due.load() && m_enabled.load() && m_alive.load()) {
            OnTimer(m_data.load());
            // Counted from the end of OnTimer, so a slow callback delays later ones instead of
            // letting them pile up.
            m_due.store(GetTimeStampMS() + m_interval);
        } else {
            // A call due sooner than the loop's sleep is not made late by it.
            int64_t pause = m_sleep > 0 ? m_sleep : 0;
            // The loop fires when now > due, hence the + 1: with due 1000 and now 995, a sleep of
            // 50 is cut to 6 and ends at 1001.
            if (m_enabled.load())
                pause = std::min<int64_t>(pause, std::max<int64_t>(m_due.load() - now + 1, 0));
            Sleep(static_cast<unsigned>(pause));
        }
        m_looped.store(true);
    }
}

// ---- CKSMFileProcessQueue ----

CKSMFileProcessQueue::CKSMFileProcessQueue(IKSMImageCallback *, int) {}

CKSMFileProcessQueue::~CKSMFileProcessQueue() {
    CKSMThread::Stop();
}

CKSMError CKSMFileProcessQueue::QueueImage(IKSMFile *file, int width, int height, double x0,
                                           double y0, double x1, double y1) {
    if (file == nullptr)
        return CKSMError(0);
    if (file->IsProgressive()) {
        CKSMDSCoord topLeft(x0, y0), bottomRight(x1, y1);
        (void)file->SetView(static_cast<unsigned>(width), static_cast<unsigned>(height), topLeft,
                            bottomRight);
    } else if (!m_started) {
        // A failed start leaves m_started false, so the next file that is not progressive tries
        // again.
        m_started = Start(nullptr, PriorityNormal, false);
    }
    return CKSMError(0);
}

CKSMError CKSMFileProcessQueue::Cancel(IKSMFile *) {
    return CKSMError(0);
}

void CKSMFileProcessQueue::Work(void *) {
    // The 50 ms pause bounds how long the loop takes to notice that it should stop.
    while (Run())
        Sleep(50);
}

void CKSMFileProcessQueue::NotifyListener(IKSMImageCallback *listener, IKSMFile *, int, int, double,
                                          double, double, double) {
    if (listener != nullptr)
        listener->OnImageReady(0, 0, 0.0, 0.0, 0.0, 0.0);
}
