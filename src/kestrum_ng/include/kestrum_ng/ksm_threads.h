#pragma once
// Threads, recursive locks and timers of the object layer, on the core library's thread and
// mutex services. Stopping is cooperative: a worker's Work loop polls Run, and Stop clears the
// flag Run answers and waits until the thread has ended (its task gone from the process),
// resuming the worker whenever it is suspended meanwhile: a worker may read the flag, be
// overtaken by Stop and suspend itself only afterwards. A forced end (Terminate) is the last
// resort for a thread that did not end after Stop, since it may leave a lock taken.
//
// A class derived from CKSMTimer or from CKSMThread ends the thread (CKSMThread::Stop) in its
// own destructor when its Work or OnTimer uses its own members.

#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_frame.h"

#include "kestrum/platform/threads.h"

#include <atomic>
#include <cstdint>

class CKSMThread {
  public:
    enum ThreadPriority : int {
        PriorityLowest = 0,
        PriorityBelowNormal = 1,
        PriorityNormal = 2,
        PriorityAboveNormal = 3,
        PriorityHighest = 4,
    };

    CKSMThread();
    CKSMThread(const CKSMThread &) = delete; // a copy of a thread has no meaning
    CKSMThread &operator=(const CKSMThread &) = delete;
    virtual ~CKSMThread();

    bool Start(void *argument, ThreadPriority priority, bool suspended);
    bool Stop();
    void Exit(int code);
    void Suspend();
    void Resume();
    bool Terminate();
    bool IsRunning() const;
    bool IsSuspended();
    bool ThreadYield();
    static ksm_thread GetCurrent();
    static void Sleep(unsigned milliseconds);
    bool SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const;
    unsigned long GetSysID() const;

    virtual bool Run();

  protected:
    virtual void Work(void *argument) = 0;
    // Starts the thread on `entry`, which receives a block that names this object and the
    // argument (see take_block).
    bool start_on(void (*entry)(void *), void *argument, bool suspended);
    struct StartBlock;
    // Reads the object and the argument from a start block and frees it.
    static CKSMThread *take_block(void *block, void **argument);
    // Marks the thread's end for IsRunning, also when the thread is cancelled, and when it is
    // killed while suspended, which leaves its frames as they are: then the thread's exit marks
    // it.
    struct AliveGuard {
        explicit AliveGuard(CKSMThread *thread);
        ~AliveGuard();
        AliveGuard(const AliveGuard &) = delete;
        AliveGuard &operator=(const AliveGuard &) = delete;
        CKSMThread *thread;
    };

  private:
    static void ThreadFunc(void *block);
    void resume_or_sleep();
    void wait_for_end();

    ksm_thread m_thread;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_alive{false};
};

// The object layer's lock; recursive: the thread that holds it may lock it again and unlocks
// it as often.
class CKSMMutex {
  public:
    CKSMMutex();
    CKSMMutex(const CKSMMutex &) = delete;
    CKSMMutex &operator=(const CKSMMutex &) = delete;
    virtual ~CKSMMutex();
    void Lock();
    void UnLock();
    static void CleanUp();

  private:
    ksm_mutex m_mutex{};
};

// A thread that calls OnTimer every `interval` milliseconds (measured from the end of the last
// call) while enabled; it sleeps `sleep` milliseconds when no call is due. The thread runs from
// construction; Start enables the calls with a fresh due time and Stop disables them.
class CKSMTimer : public CKSMThread {
  public:
    CKSMTimer(int64_t interval, bool flag, void *data, int sleep);
    ~CKSMTimer() override;
    void Start();
    void Stop();
    void *GetData() const;
    void SetData(void *data);
    // Milliseconds of a 32-bit tick counter extended to 64 bits across its wraps.
    static int64_t GetTimeStampMS();
    // The tick counter GetTimeStampMS reads (null: the system's monotonic clock in ms).
    static void SetTickSource(uint32_t (*source)());

  protected:
    virtual void OnTimer(void *data) = 0;

  private:
    void Work(void *argument) override;
    static void TimerFunc(void *block);

    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_looped{false};
    std::atomic<bool> m_enabled{false};
    std::atomic<void *> m_data{nullptr};
    int m_sleep = 0;
    std::atomic<int64_t> m_due{0};
    int64_t m_interval = 0;
};

// A thread meant to process images of files; it only idles.
class CKSMFileProcessQueue : public CKSMThread {
  public:
    CKSMFileProcessQueue(IKSMImageCallback *listener, int count);
    ~CKSMFileProcessQueue() override;
    CKSMError QueueImage(IKSMFile *file, int width, int height, double x0, double y0, double x1,
                         double y1);
    CKSMError Cancel(IKSMFile *file);

  protected:
    void Work(void *argument) override;

  private:
    void NotifyListener(IKSMImageCallback *listener, IKSMFile *file, int width, int height,
                        double x0, double y0, double x1, double y1);

    bool m_started = false;
};
