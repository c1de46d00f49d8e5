// Calls into the GUI thread from another thread: the caller gets the GUI thread's answer, and it
// does not go on (reusing the frame its request lives in) while the GUI thread still touches the
// request's condition.
//
// The program stands in for the system's condition calls: a caller that asks for it wakes up
// early from every wait (as a condition may, spuriously), and a wake-up from the GUI thread waits
// until the caller has gone on or two seconds have passed, so that the one order in which a
// caller can leave too early is always the one that happens.
#include "glue_fixture.h"
#include "ksmguig/mtclient.h"
#include "main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace {

thread_local bool wakes_early = false; // this thread's waits return after a millisecond
std::atomic<bool> hold_wake_ups{false};
std::atomic<bool> caller_went_on{false};
std::atomic<int> late_wake_ups{0}; // GUI-thread wake-ups after the caller had gone on

using WaitFn = int (*)(pthread_cond_t *, pthread_mutex_t *);
using SignalFn = int (*)(pthread_cond_t *);

template <class Fn> Fn next_definition(const char *name) {
    void *f = dlvsym(RTLD_NEXT, name, "GLIBC_2.3.2");
    return reinterpret_cast<Fn>(f ? f : dlsym(RTLD_NEXT, name));
}

long add(long first, long second) {
    return first + second;
}

} // namespace

extern "C" int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex) {
    static const WaitFn next = next_definition<WaitFn>("pthread_cond_wait");
    if (!wakes_early)
        return next(cond, mutex);
    pthread_mutex_unlock(mutex);
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
    pthread_mutex_lock(mutex);
    return 0;
}

extern "C" int pthread_cond_signal(pthread_cond_t *cond) {
    static const SignalFn next = next_definition<SignalFn>("pthread_cond_signal");
    if (hold_wake_ups.load() && veventIsGuiThread()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!caller_went_on.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (caller_went_on.load())
            ++late_wake_ups;
    }
    return next(cond);
}

TEST(MainThreadCall, TheCallerWaitsUntilTheGuiThreadIsDoneWithItsRequest) {
    glue_test::start();
    ASSERT_EQ(g_setup_mtclient(), 1);
    glue_test::pump(50);
    late_wake_ups = 0;
    caller_went_on = false;
    hold_wake_ups = true;
    long answer = 0;
    std::thread caller([&] {
        wakes_early = true;
        answer = call_on_main_thread2(nullptr, 5, 7, &add);
        wakes_early = false;
        caller_went_on = true;
    });
    EXPECT_TRUE(glue_test::wait_for([] { return caller_went_on.load(); }, 20000));
    hold_wake_ups = false;
    caller.join();
    EXPECT_EQ(answer, 12);
    EXPECT_EQ(late_wake_ups.load(), 0) << "the GUI thread woke a caller that had already gone on";
}

// On the GUI thread itself the function runs at once.
TEST(MainThreadCall, OnTheGuiThreadTheFunctionRunsAtOnce) {
    glue_test::start();
    EXPECT_EQ(call_on_main_thread2(nullptr, 2, 3, &add), 5);
    EXPECT_EQ(call_on_main_thread(nullptr, 4, &add), 4);
}
