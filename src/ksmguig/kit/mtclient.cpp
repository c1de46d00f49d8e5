// Hand-over between threads: the pool of client events filled by the GUI thread, the queue of
// workers' events posted by the GUI thread's 0.1 s timer, and g_send_data.
#include "ksmguig/mtclient.h"

#include "glue_internal.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kPoolSize = 1024;
constexpr int kRefillPriority = 254;

vevent *g_pool[kPoolSize];
int g_count = 0;
vevent *g_refill_event = nullptr;
bool g_set_up = false; // g_setup_mtclient has run: the refill event and the post timer exist
vtimer *g_post_timer = nullptr;

struct Queued {
    vevent *ev;
    bool at_time;
};
// Never destroyed: a worker may still hand over an event while the process's exit handlers run
// (a window's drawing, a script still running), and must find the queue whole then.
std::vector<Queued> &queue() {
    static auto *q = new std::vector<Queued>;
    return *q;
}

// Lock order: create, pool, refill; the queue lock alone.
ksm_mutex g_create_lock, g_pool_lock, g_refill_lock, g_queue_lock;

int refill_handler(vevent *);

vevent *make_refill_event() {
    vevent *ev = veventCreateClient();
    if (ev) {
        veventSetHandler(ev, &refill_handler);
        veventSetPriority(ev, kRefillPriority);
    }
    return ev;
}

// GUI thread: fills the pool.
void refill() {
    kestrum::MutexGuard pool(g_pool_lock);
    {
        kestrum::MutexGuard r(g_refill_lock);
        if (!g_refill_event)
            g_refill_event = make_refill_event();
    }
    while (g_count < kPoolSize) {
        vevent *ev = veventCreateClient();
        if (!ev)
            break;
        g_pool[g_count++] = ev;
    }
}

int refill_handler(vevent *) {
    refill();
    return 1;
}

void post_queue(vtimer *) {
    std::vector<Queued> batch;
    {
        kestrum::MutexGuard q(g_queue_lock);
        batch.swap(queue());
    }
    for (const Queued &q : batch) {
        if (q.at_time)
            veventPostAtEventTime(q.ev);
        else
            veventPost(q.ev);
    }
}

void post(vevent *ev, bool at_time) {
    if (!ev)
        return;
    // A worker's event waits for the GUI thread's timer, which posts the queue in order; without
    // the set-up there is no timer, and the event is posted directly.
    if (ksmguig::is_gui_thread() || !g_set_up) {
        if (at_time)
            veventPostAtEventTime(ev);
        else
            veventPost(ev);
        return;
    }
    kestrum::MutexGuard q(g_queue_lock);
    queue().push_back({ev, at_time});
}

struct SendRecord {
    void *arg;
    g_send_data_func fn;
};

} // namespace

namespace ksmguig {

bool is_gui_thread() {
    return vstartupDone() ? veventIsGuiThread() != 0 : ksm_thread_ismain() != 0;
}

vevent *create_mtclient_nowait() {
    {
        kestrum::MutexGuard pool(g_pool_lock);
        if (g_count > 0) {
            vevent *ev = g_pool[--g_count];
            g_pool[g_count] = nullptr;
            return ev;
        }
    }
    return veventCreateClient();
}

} // namespace ksmguig

int g_setup_mtclient() {
    {
        kestrum::MutexGuard r(g_refill_lock);
        if (!g_refill_event) {
            g_refill_event = make_refill_event();
            if (!g_refill_event)
                return 0;
        }
    }
    refill();
    if (!g_post_timer) {
        g_post_timer = vtimerCreate();
        vtimerSetPeriod(g_post_timer, 0, 100000000);
        vtimerSetNotify(g_post_timer, &post_queue);
        vtimerStart(g_post_timer);
    }
    g_set_up = true;
    // Libraries below the glue that wait in the GUI thread for a worker let the pool refill.
    ksm_set_gui_events_hook(&g_add_events);
    return 1;
}

void g_add_events() {
    if (ksmguig::is_gui_thread())
        refill();
}

vevent *g_create_mtclient() {
    g_add_events(); // the GUI thread refills at once
    bool gui = ksmguig::is_gui_thread();
    if (!gui && !g_set_up)
        return ksmguig::create_mtclient_nowait(); // nothing would ever refill the pool
    kestrum::MutexGuard create(g_create_lock);
    ksm_mutex_begin(&g_pool_lock);
    if (g_count == 0) {
        if (gui) {
            refill();
            if (g_count == 0) {
                ksm_mutex_end(&g_pool_lock);
                return nullptr;
            }
        } else {
            {
                kestrum::MutexGuard r(g_refill_lock);
                if (g_refill_event) {
                    post(g_refill_event, false);
                    g_refill_event = nullptr; // its handler makes the next one
                }
            }
            ksm_mutex_end(&g_pool_lock);
            // Other workers wait behind the create lock meanwhile.
            for (;;) {
                ksm_mutex_begin(&g_pool_lock);
                if (g_count > 0)
                    break;
                ksm_mutex_end(&g_pool_lock);
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            }
        }
    }
    vevent *ev = g_pool[--g_count];
    g_pool[g_count] = nullptr;
    ksm_mutex_end(&g_pool_lock);
    return ev;
}

void g_post_mtclient(vevent *ev) {
    post(ev, false);
}

void g_post_mtclient_time(vevent *ev) {
    post(ev, true);
}

int _g_send_data_handler(vevent *ev) {
    auto *rec = static_cast<SendRecord *>(veventGetClientData(ev));
    if (!rec)
        return 0;
    rec->fn(rec->arg);
    safe_free(rec);
    veventSetClientData(ev, nullptr);
    return 1;
}

int g_send_data_at(void *arg, int priority, g_send_data_func fn, std::uint32_t time_low,
                   std::uint32_t time_high) {
    auto *rec = static_cast<SendRecord *>(malloc_or_die(sizeof(SendRecord)));
    rec->arg = arg;
    rec->fn = fn;
    vevent *ev = g_create_mtclient();
    if (!ev) {
        safe_free(rec);
        // A message box becomes a notice, from the GUI thread or a worker, once start-up runs.
        ksm_message_box("Could not create client event", nullptr, 0);
        return 0;
    }
    veventSetPriority(ev, priority);
    veventSetTime(ev, (vtimestamp(time_high) << 32) | time_low);
    veventSetClientData(ev, rec);
    veventSetHandler(ev, &_g_send_data_handler);
    g_post_mtclient_time(ev);
    return 1;
}

int g_send_data(void *arg, int priority, g_send_data_func fn) {
    vtimestamp now = veventGetCurrentTime();
    return g_send_data_at(arg, priority, fn, std::uint32_t(now), std::uint32_t(now >> 32));
}
