// Threads, recursive locks, timers and the millisecond clock of the object layer, and the lock
// that keeps a reader and a destroyer of one algorithm apart. scripts/tsan_stress.sh runs these
// under ThreadSanitizer as well.

#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class Worker : public CKSMThread {
  public:
    ~Worker() override { CKSMThread::Stop(); }
    std::atomic<int> loops{0};

  protected:
    void Work(void *) override {
        while (Run()) {
            loops.fetch_add(1);
            Sleep(2);
        }
    }
};

TEST(CKSMThread, StopEndsAWorkerAndItsTask) {
    Worker never;
    EXPECT_FALSE(never.Stop()); // never started
    EXPECT_FALSE(never.IsRunning());
    EXPECT_FALSE(never.SetPriority(CKSMThread::PriorityHighest));
    EXPECT_EQ(never.GetPriority(), CKSMThread::PriorityNormal);

    Worker worker;
    ASSERT_TRUE(worker.Start(nullptr, CKSMThread::PriorityNormal, false));
    while (worker.loops.load() == 0)
        std::this_thread::sleep_for(1ms);
    const unsigned long id = worker.GetSysID();
    EXPECT_NE(id, 0u);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(worker.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(std::filesystem::exists("/proc/self/task/" + std::to_string(id)));
    EXPECT_FALSE(worker.Stop()); // already stopped
}

TEST(CKSMThread, StopResumesASuspendedWorker) {
    Worker worker;
    ASSERT_TRUE(worker.Start(nullptr, CKSMThread::PriorityNormal, true));
    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.IsRunning());
}

// A worker that never asks Run and makes no calls: only a forced end stops it.
class Spinner : public CKSMThread {
  public:
    std::atomic<long> turns{0};

  protected:
    void Work(void *) override {
        for (;;)
            turns.fetch_add(1);
    }
};

// Killed while suspended, the thread ends where it stopped without unwinding its frames; the
// object still sees it end, and the owner's destructor does not wait for it.
TEST(CKSMThread, TerminateEndsASuspendedWorker) {
    Spinner worker;
    ASSERT_TRUE(worker.Start(nullptr, CKSMThread::PriorityNormal, false));
    while (worker.turns.load() == 0)
        std::this_thread::sleep_for(1ms);
    worker.Suspend();
    ASSERT_TRUE(worker.IsSuspended());
    const std::string task = "/proc/self/task/" + std::to_string(worker.GetSysID());
    EXPECT_TRUE(worker.Terminate());
    EXPECT_FALSE(worker.IsRunning());
    for (int i = 0; i < 10000 && std::filesystem::exists(task); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(std::filesystem::exists(task));
}

// Reads its flag, and suspends itself only once Stop has cleared the flag and looked whether it
// was suspended: a worker overtaken between its check and its suspension.
class LateSuspender : public CKSMThread {
  protected:
    void Work(void *) override {
        while (Run())
            Sleep(1);
        Sleep(50);
        Suspend();
    }
};

TEST(CKSMThread, StopResumesAWorkerThatSuspendsItselfAfterTheFlagIsCleared) {
    LateSuspender worker;
    ASSERT_TRUE(worker.Start(nullptr, CKSMThread::PriorityNormal, false));
    auto stopped = std::async(std::launch::async, [&worker] { return worker.Stop(); });
    const bool ended = stopped.wait_for(10s) == std::future_status::ready;
    if (!ended)
        worker.Resume(); // lets the lost stop end, so that the test fails instead of hanging
    EXPECT_TRUE(ended) << "Stop waited for a worker that it never resumed";
    EXPECT_TRUE(stopped.get());
    EXPECT_FALSE(worker.IsRunning());
}

TEST(CKSMMutex, IsRecursive) {
    CKSMMutex lock;
    std::atomic<bool> got{false};
    lock.Lock();
    lock.Lock();
    std::thread other([&] {
        lock.Lock();
        got.store(true);
        lock.UnLock();
    });
    std::this_thread::sleep_for(20ms);
    lock.UnLock();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(got.load()); // still held once
    lock.UnLock();
    other.join();
    EXPECT_TRUE(got.load());
}

class CountingTimer : public CKSMTimer {
  public:
    explicit CountingTimer(int64_t interval) : CKSMTimer(interval, false, &calls, 5) {}
    ~CountingTimer() override { CKSMThread::Stop(); }
    std::atomic<int> calls{0};

  protected:
    void OnTimer(void *data) override { static_cast<std::atomic<int> *>(data)->fetch_add(1); }
};

TEST(CKSMTimer, CallsOnlyWhileEnabled) {
    CountingTimer timer(20);
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(timer.calls.load(), 0); // the loop runs, but no call before Start
    timer.Start();
    std::this_thread::sleep_for(150ms);
    const int running = timer.calls.load();
    EXPECT_GE(running, 2);
    timer.Stop();
    std::this_thread::sleep_for(30ms);
    const int stopped = timer.calls.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(timer.calls.load(), stopped);
    EXPECT_TRUE(timer.IsRunning()); // Stop of the timer leaves its thread
    timer.Start();
    std::this_thread::sleep_for(100ms);
    EXPECT_GT(timer.calls.load(), stopped);
}

uint32_t ticks = 0;
uint32_t fake_ticks() {
    return ticks;
}

TEST(CKSMTimer, ClockKeepsIncreasingAcrossAWrap) {
    CKSMTimer::SetTickSource(&fake_ticks);
    ticks = 0xFFFFFF00u;
    const int64_t before = CKSMTimer::GetTimeStampMS();
    ticks = 0x10u; // the 32-bit counter wrapped
    const int64_t after = CKSMTimer::GetTimeStampMS();
    ticks = 0x20u;
    const int64_t later = CKSMTimer::GetTimeStampMS();
    CKSMTimer::SetTickSource(nullptr);
    EXPECT_EQ(after - before, 0x110);
    EXPECT_EQ(later - after, 0x10);
}

class Progressive : public IKSMFile {
  public:
    bool progressive = false;
    int views = 0;
    bool IsProgressive() const override { return progressive; }
    bool SetCallbackClient(IKSMImageCallback *) const override { return false; }
    CKSMError SetView(unsigned, unsigned, CKSMDSCoord &, CKSMDSCoord &) override {
        ++views;
        return CKSMError(0);
    }
    CKSMError BeginRead(unsigned, unsigned, CKSMDSCoord &, CKSMDSCoord &, CellType, bool) override {
        return CKSMError(0);
    }
    void EndRead() const override {}
    CKSMError ReadLineRGB(unsigned char *) override { return CKSMError(0); }
    CKSMError ReadLineARGB(unsigned int *, unsigned char) override { return CKSMError(0); }
    CKSMError ReadLineBIL(unsigned char **) override { return CKSMError(0); }
    CKSMString GetDatum() override { return CKSMString("RAW"); }
    CKSMString GetProjection() override { return CKSMString("RAW"); }
    CKSMString GetUnits() override { return CKSMString("natural"); }
    double GetOriginX() const override { return 0; }
    double GetOriginY() const override { return 0; }
    double GetCellSizeX() const override { return 1; }
    double GetCellSizeY() const override { return 1; }
    CKSMError GetMaxExtents(double *, double *, double *, double *, bool) override {
        return CKSMError(0);
    }
    unsigned GetWidth() const override { return 0; }
    unsigned GetHeight() const override { return 0; }
};

TEST(CKSMFileProcessQueue, StartsOnceForFilesThatAreNotProgressive) {
    CKSMFileProcessQueue queue(nullptr, 4);
    Progressive file;
    EXPECT_TRUE(queue.QueueImage(nullptr, 1, 1, 0, 0, 1, 1).Success());
    EXPECT_FALSE(queue.IsRunning());
    file.progressive = true;
    EXPECT_TRUE(queue.QueueImage(&file, 1, 1, 0, 0, 1, 1).Success());
    EXPECT_EQ(file.views, 1);
    EXPECT_FALSE(queue.IsRunning());
    file.progressive = false;
    EXPECT_TRUE(queue.QueueImage(&file, 1, 1, 0, 0, 1, 1).Success());
    EXPECT_TRUE(queue.IsRunning());
    EXPECT_TRUE(queue.QueueImage(&file, 1, 1, 0, 0, 1, 1).Success());
    EXPECT_TRUE(queue.Stop());
}

// A line read and the end of the reading (or the destruction) of one algorithm never overlap:
// both take the algorithm's lock, so a reader whose reading another thread ends gets a clean
// error instead of a freed handle.
TEST(CKSMAlgorithm, ReaderAndEnderNeverOverlap) {
    const std::string alg = std::string(std::getenv("KESTRUM")) + "/examples/rgb_composite.alg";
    for (int round = 0; round < 3; ++round) {
        auto *algorithm = new CKSMAlgorithm;
        ASSERT_TRUE(algorithm->Load(CKSMString(alg.c_str())).Success());
        CKSMDSCoord topLeft, bottomRight;
        ASSERT_TRUE(algorithm->GetMaxExtents(topLeft, bottomRight, false).Success());
        ASSERT_TRUE(
            algorithm
                ->BeginRead(160, 4000, topLeft, bottomRight, CellType_Unsigned8BitInteger, false)
                .Success());
        std::atomic<int> lines{0};
        std::atomic<int> error{0};
        std::thread reader([&] {
            unsigned char line[160 * 3];
            for (;;) {
                CKSMError e = algorithm->ReadLineRGB(line);
                if (!e.Success()) {
                    error.store(e.GetErrorNumber());
                    break;
                }
                lines.fetch_add(1);
            }
        });
        while (lines.load() < 2 + round)
            std::this_thread::yield();
        algorithm->EndRead();
        reader.join();
        EXPECT_EQ(error.load(), 49);
        delete algorithm;
    }
}

} // namespace
