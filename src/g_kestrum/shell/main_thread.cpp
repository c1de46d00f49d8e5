// Calls into the GUI thread: the request rides on a main-thread client event and the caller
// blocks on a condition until the GUI thread has run it (a wake-up before the wait is kept). The
// request lives in the caller's frame: the GUI thread wakes the caller while it holds the lock, so
// that the caller, which needs the lock to return, cannot leave (and reuse the frame) while the GUI
// thread still touches the condition.
#include "main_thread.h"

#include "kestrum/platform/threads.h"
#include "ksmguig/mtclient.h"

#include <condition_variable>
#include <mutex>

namespace {

struct Request {
    int kind;
    long first;
    long second;
    main_thread_func function;
    std::mutex lock;
    std::condition_variable done_cv;
    bool done = false;
};

int run_request(vevent *ev) {
    auto *r = static_cast<Request *>(veventGetClientData(ev));
    const long result = r->function ? r->function(r->first, r->kind == 1 ? r->second : 0) : 0;
    std::lock_guard<std::mutex> g(r->lock);
    r->second = result;
    r->done = true;
    r->done_cv.notify_one();
    return 1;
}

long call(int kind, long first, long second, main_thread_func function) {
    if (!function)
        return 0;
    if (ksm_thread_ismain() || veventIsGuiThread())
        return function(first, kind == 1 ? second : 0);
    vevent *ev = g_create_mtclient();
    if (!ev)
        return 0;
    Request r;
    r.kind = kind;
    r.first = first;
    r.second = second;
    r.function = function;
    veventSetHandler(ev, &run_request);
    veventSetClientData(ev, &r);
    veventPostAtInterrupt(ev);
    std::unique_lock<std::mutex> g(r.lock);
    r.done_cv.wait(g, [&] { return r.done; });
    return r.second;
}

} // namespace

long call_on_main_thread(const void *, long argument, main_thread_func function) {
    return call(0, argument, 0, function);
}

long call_on_main_thread2(const void *, long first, long second, main_thread_func function) {
    return call(1, first, second, function);
}
