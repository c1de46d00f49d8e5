// Posting requests to the GUI thread and waiting for their answers.
#include "be_requests.h"

#include "be_exec.h"
#include "be_spool.h"

#include "kestrum/platform/threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

const BeGuiHooks &be_gui_hooks();

namespace {

be_request_handler handler = nullptr;
std::mutex lock;
std::condition_variable answered;

struct Posted {
    BeRequestPtr request;
};

void deliver(void *arg) {
    auto *p = static_cast<Posted *>(arg);
    if (handler)
        handler(p->request);
    else if (p->request->waits)
        be_request_answered(p->request);
    delete p;
}

} // namespace

void be_set_request_handler(be_request_handler h) {
    handler = h;
}

bool be_request_handler_set() {
    return handler != nullptr;
}

int be_post_request(const BeRequestPtr &request) {
    const BeGuiHooks &hooks = be_gui_hooks();
    if (!request || !handler || !hooks.post)
        return 1;
    auto *p = new Posted{request};
    if (!hooks.post(&deliver, p)) {
        delete p;
        return 1;
    }
    return 0;
}

bool be_post_and_wait(const BeRequestPtr &request) {
    request->waits = true;
    if (be_post_request(request) != 0)
        return false;
    if (ksm_thread_ismain())
        return true;
    std::unique_lock<std::mutex> guard(lock);
    while (!request->answered) {
        // A cancelled job stops waiting; its dialogs are closed after the run.
        if (be_abort_pending())
            return false;
        answered.wait_for(guard, std::chrono::milliseconds(50));
    }
    return true;
}

void be_request_answered(const BeRequestPtr &request) {
    if (!request)
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        request->answered = true;
    }
    answered.notify_all();
}

namespace {
std::mutex output_lock;
std::string output_text; // posted and not taken yet
bool output_posted = false;
} // namespace

// Output comes in many small pieces: the pieces posted while a delivery is still on its way
// join it, so that a script printing line by line never drains the GUI thread's event pool.
void be_post_output_text(const char *text) {
    if (!text || !*text)
        return;
    {
        std::lock_guard<std::mutex> guard(output_lock);
        output_text += text;
        if (output_posted)
            return;
        output_posted = true;
    }
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_OUTPUT_TEXT;
    if (be_post_request(r) != 0) {
        std::lock_guard<std::mutex> guard(output_lock);
        output_text.clear();
        output_posted = false;
    }
}

std::string be_take_output_text() {
    std::lock_guard<std::mutex> guard(output_lock);
    output_posted = false;
    std::string text;
    text.swap(output_text);
    return text;
}
