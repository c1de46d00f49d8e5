// Client events, the event loop and timers.
//
// Posted client events wait in one queue of 255 priority lanes, guarded by a lock; each lane
// holds an "at interrupt" list, run first, and the ordinary list. The first post into an idle
// queue sends one wake-up event to a dispatcher object of the GUI thread, which runs events,
// highest priority first, for a few milliseconds at a time before it lets the window system's
// events in again.
#include "kit_private.h"
#include "rovuzu/vexception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// Valid lanes are 0 to 254, and a higher number runs first.
constexpr int kLanes = 255;
const QEvent::Type kWakeType = QEvent::Type(QEvent::User + 311);

struct Lane {
    std::deque<vevent *> interrupt;
    std::deque<vevent *> normal;
};

// Every member is read and written under `lock`. A lane's bit in `nonEmpty` must be set exactly
// while one of its two lists holds an event: pop() takes front() of the marked lane without a
// further check, and front() on an empty deque is undefined.
struct Queue {
    std::mutex lock;
    std::array<Lane, kLanes> lanes;
    std::array<std::uint64_t, 4> nonEmpty{}; // one bit per lane that holds events
    std::size_t count = 0;
    // Set by the first post and kept until run_ready() finds the queue empty, so a burst of posts
    // costs one wake-up event.
    bool wakePending = false;

    void mark(int p) { nonEmpty[p >> 6] |= std::uint64_t(1) << (p & 63); }
    void unmark(int p) { nonEmpty[p >> 6] &= ~(std::uint64_t(1) << (p & 63)); }
    // Scans the words from the top and takes the highest set bit. With lane 200 as the highest,
    // word 3 has bit 8 on top with 55 leading zeros, giving 3 * 64 + 63 - 55 = 200. Returns -1
    // when no lane is marked.
    int highest() const {
        for (int w = 3; w >= 0; --w)
            if (nonEmpty[w])
                return w * 64 + 63 - std::countl_zero(nonEmpty[w]);
        return -1;
    }
    vevent *pop() {
        int p = highest();
        if (p < 0)
            return nullptr;
        Lane &l = lanes[p];
        vevent *ev;
        if (!l.interrupt.empty()) {
            ev = l.interrupt.front();
            l.interrupt.pop_front();
        } else {
            ev = l.normal.front();
            l.normal.pop_front();
        }
        if (l.interrupt.empty() && l.normal.empty())
            unmark(p);
        --count;
        return ev;
    }
};

Queue &queue() {
    // Allocated once and not deleted, so the queue stays usable while static objects are destroyed
    // at exit.
    static auto *q = new Queue;
    return *q;
}

class Dispatcher : public QObject {
  public:
    bool event(QEvent *e) override {
        if (e->type() != kWakeType)
            return QObject::event(e);
        rovuzu::run_ready(true);
        return true;
    }
};

Dispatcher *g_dispatcher = nullptr;
std::vector<QEventLoop *> g_loops;

// Does nothing before events_startup() has made the dispatcher; events_startup() sends the wake-up
// for anything queued by then. postEvent() only queues, so this may be called with the queue's
// lock held.
void send_wake() {
    if (g_dispatcher)
        QCoreApplication::postEvent(g_dispatcher, new QEvent(kWakeType));
}

enum class Mode { Normal, AtTime, AtInterrupt };

// Queues the event, which then belongs to the queue: run_ready() or drop_events_for() deletes it.
// The caller must not touch it after this returns, since another thread may already have run it.
void post(vevent *ev, Mode mode) {
    if (!ev)
        vexRaise(vexKind::BadArgument, "no event to post");
    Queue &q = queue();
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(q.lock);
        // The field can be set without veventSetPriority(), so the range is enforced here too: -5
        // goes to lane 0 and 300 to lane 254.
        int p = ev->priority < 0 ? 0 : (ev->priority >= kLanes ? kLanes - 1 : ev->priority);
        Lane &l = q.lanes[p];
        if (mode == Mode::AtInterrupt) {
            l.interrupt.push_back(ev);
        } else if (mode == Mode::AtTime) {
            // Walks back from the end past later events, so equal times keep their posting order:
            // with 10, 20, 30 queued, a new 20 lands between the old 20 and 30. Time only orders
            // events within the lane; it does not hold one back until that time.
            auto it = l.normal.end();
            while (it != l.normal.begin() && (*(it - 1))->time > ev->time)
                --it;
            l.normal.insert(it, ev);
        } else {
            l.normal.push_back(ev);
        }
        q.mark(p);
        ++q.count;
        if (!q.wakePending) {
            q.wakePending = true;
            wake = true;
        }
    }
    // Sent after the lock is released; `wake` was decided under it, so only one of several
    // concurrent posters sends.
    if (wake)
        send_wake();
}

} // namespace

namespace rovuzu {

void events_startup() {
    if (g_dispatcher)
        return;
    g_dispatcher = new Dispatcher;
    Queue &q = queue();
    std::lock_guard<std::mutex> g(q.lock);
    // Those posts set wakePending but had no dispatcher to wake, so later posts would stay silent
    // too. The wake-up has to be sent from here.
    if (q.count) { // events posted before the toolkit started
        q.wakePending = true;
        send_wake();
    }
}

// Runs ready client events; with `budget`, stops after a few milliseconds and asks to be woken
// again, so that window events are not starved.
void run_ready(bool budget) {
    Queue &q = queue();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        vevent *ev;
        {
            // The lock covers only the removal. The handler runs without it, so it can post or
            // drop events itself; what it posts is picked up by this same loop.
            std::lock_guard<std::mutex> g(q.lock);
            ev = q.pop();
            if (!ev) {
                // Cleared under the same lock that saw the queue empty. A post just after this
                // sees false and sends a new wake-up, so no event is left behind.
                q.wakePending = false;
                return;
            }
        }
        if (ev->handler) {
            try {
                ev->handler(ev);
            } catch (const vexception &e) {
                kit_warning("client event handler raised: %s", e.what());
            }
        }
        // Reached after a vexception as well, so an event is freed whether its handler succeeded
        // or raised.
        delete ev;
        // Checked after an event has run, so each call makes progress even if one handler takes
        // longer than the 8 ms.
        if (budget && clock.elapsed() >= 8) {
            bool again;
            {
                std::lock_guard<std::mutex> g(q.lock);
                again = q.count > 0;
                q.wakePending = again;
            }
            if (again)
                send_wake();
            return;
        }
    }
}

// Deletes the queued events whose clientData is `obj`, in both lists of each lane. An event
// already taken out by run_ready() is no longer here to be found. A wake-up on its way is left
// alone: it finds an empty queue and clears wakePending.
void drop_events_for(const void *obj) {
    Queue &q = queue();
    std::lock_guard<std::mutex> g(q.lock);
    if (q.count == 0)
        return;
    for (int p = 0; p < kLanes; ++p) {
        Lane &l = q.lanes[p];
        for (auto *list : {&l.interrupt, &l.normal})
            for (auto it = list->begin(); it != list->end();) {
                if ((*it)->clientData == obj) {
                    delete *it;
                    it = list->erase(it);
                    --q.count;
                } else {
                    ++it;
                }
            }
        if (l.interrupt.empty() && l.normal.empty())
            q.unmark(p);
    }
}

} // namespace rovuzu

vevent *veventCreateClient() {
    return new vevent;
}
// For events that were never posted; a posted one is deleted by the queue.
void veventDestroy(vevent *ev) {
    delete ev;
}
void veventSetHandler(vevent *ev, veventHandler handler) {
    ev->handler = handler;
}
void veventSetPriority(vevent *ev, int priority) {
    ev->priority = priority < 0 ? 0 : (priority > 254 ? 254 : priority);
}
void veventSetClientData(vevent *ev, void *data) {
    ev->clientData = data;
}
void *veventGetClientData(const vevent *ev) {
    return ev ? ev->clientData : nullptr;
}
void veventSetTime(vevent *ev, vtimestamp time) {
    ev->time = time;
}
vtimestamp veventGetTime(const vevent *ev) {
    return ev->time;
}

// Nanoseconds on the steady clock, which never runs backwards. They compare with each other but
// are not a time of day.
vtimestamp veventGetCurrentTime() {
    return vtimestamp(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
}

void veventPost(vevent *ev) {
    post(ev, Mode::Normal);
}
void veventPostAtEventTime(vevent *ev) {
    post(ev, Mode::AtTime);
}
void veventPostAtInterrupt(vevent *ev) {
    post(ev, Mode::AtInterrupt);
}

std::size_t veventPendingCount() {
    Queue &q = queue();
    std::lock_guard<std::mutex> g(q.lock);
    return q.count;
}

// Before the application object exists, the answer is true on any thread.
vbool veventIsGuiThread() {
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Calls may nest: each pushes its own loop, and veventStopProcessing() ends the innermost. The
// loop lives on this stack frame, so it must leave g_loops before the function returns.
void veventProcess() {
    if (!QCoreApplication::instance())
        vexRaise(vexKind::State, "the toolkit has not been started");
    QEventLoop loop;
    g_loops.push_back(&loop);
    loop.exec();
    g_loops.pop_back();
}

void veventStopProcessing() {
    if (!g_loops.empty())
        g_loops.back()->quit();
    else if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

// Window events go first, then client events without a time budget, then whatever the handlers
// caused in Qt. A handler that posts a new event each time it runs keeps this from returning.
void veventFlushProcessing() {
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    rovuzu::run_ready(false);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs events for about `ms` milliseconds, or until `done` returns true, which is tested once up
// front and then every 2 ms. A null `done` leaves just the time limit. veventStopProcessing() can
// end it early as well.
void veventProcessFor(int ms, bool (*done)(void *), void *arg) {
    if (!QCoreApplication::instance())
        vexRaise(vexKind::State, "the toolkit has not been started");
    if (done && done(arg))
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(ms);
    QTimer poll;
    if (done) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done(arg))
                loop.quit();
        });
        poll.start(2);
    }
    g_loops.push_back(&loop);
    loop.exec();
    g_loops.pop_back();
}

namespace {
int destroy_later_handler(vevent *ev) {
    vobjectDestroy(static_cast<vobject *>(ev->clientData));
    return 1;
}
} // namespace

void vinstanceDestroyLater(vobject *obj) {
    // The flag keeps a second request from queueing a second destroy of the same object.
    if (!obj || obj->destroyPending)
        return;
    obj->destroyPending = true;
    vevent *ev = veventCreateClient();
    ev->handler = destroy_later_handler;
    ev->clientData = obj;
    // The lowest lane, so waiting events of higher priority run before the object goes.
    ev->priority = 0;
    veventPost(ev);
}

// --- timers ---------------------------------------------------------------------------------
// A repeating timer keeps to its own schedule: the n-th firing is due n periods after the start,
// however late the one before it ran, so a busy loop delays firings but does not lose them.

struct vtimer {
    QTimer qt; // single-shot, set for the next firing
    vtimerNotify notify = nullptr;
    void *data = nullptr;
    long long periodNs = 1000000000;
    bool recurrent = true;
    bool active = false;
    std::chrono::steady_clock::time_point epoch;
    long long fired = 0;

    // Counts from `epoch` rather than from the last firing, so delays do not add up. With a 100 ms
    // period and two firings done, the next is due at 300 ms: at 250 ms the wait is 50, and at 420
    // ms it is clamped to 0 and fires at once.
    void schedule() {
        auto due = epoch + std::chrono::nanoseconds(periodNs * (fired + 1));
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        qt.start(int(std::max<long long>(0, wait.count())));
    }
};

vtimer *vtimerCreate() {
    auto *t = new vtimer;
    t->qt.setTimerType(Qt::PreciseTimer);
    t->qt.setSingleShot(true);
    QObject::connect(&t->qt, &QTimer::timeout, [t] {
        // The count goes up first because schedule() works from it. State and next firing are
        // settled before the callback, so a stop or restart made there is not overwritten.
        ++t->fired;
        if (!t->recurrent)
            t->active = false;
        else
            t->schedule();
        if (t->notify)
            t->notify(t); // it may stop or restart the timer
    });
    return t;
}

void vtimerDestroy(vtimer *t) {
    delete t;
}

void vtimerSetPeriod(vtimer *t, long seconds, long nanoseconds) {
    // The cast comes before the multiplication, so the product does not overflow where long has 32
    // bits: 2 s and 500000000 ns give 2500000000. A firing already set keeps its time; the new
    // period applies from the next schedule().
    long long ns = (long long)seconds * 1000000000LL + nanoseconds;
    t->periodNs = ns < 0 ? 0 : ns;
}

void vtimerSetRecurrent(vtimer *t, vbool recurrent) {
    t->recurrent = recurrent != 0;
}
void vtimerSetNotify(vtimer *t, vtimerNotify fn) {
    t->notify = fn;
}
void vtimerSetData(vtimer *t, void *data) {
    t->data = data;
}
void *vtimerGetData(const vtimer *t) {
    return t->data;
}

// On a running timer this begins a new schedule from now and replaces the pending firing. `fired`
// and `epoch` must be set before schedule() reads them.
void vtimerStart(vtimer *t) {
    t->active = true;
    t->fired = 0;
    t->epoch = std::chrono::steady_clock::now();
    t->schedule();
}

void vtimerStop(vtimer *t) {
    t->active = false;
    t->qt.stop();
}

vbool vtimerIsActive(const vtimer *t) {
    return t->active;
}
