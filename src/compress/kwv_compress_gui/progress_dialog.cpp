/*
 * Runs the compression on a worker thread while run pumps events for the dialog on the GUI thread.
 * The compressor's reports arrive through the On methods, and post stores them under pending_lock_
 * and sends an event; on_event then has take_pending collect and draw them. From 100 percent on, a
 * second thread posts ticks that keep the bar and the time moving. end sets ended_, which stops
 * the event loop, and run returns after both threads have cleared their running flags.
 */
#include "progress_dialog.h"

#include "app.h"
#include "progress_text.h"

#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace kwv_compress_gui {

namespace {

enum Kind { kProgress, kMessage, kFinished, kTick };

// The client data of a posted event, allocated in post and deleted in on_event. on_event reads
// just the dialog from it; the content to show comes from the pending members.
struct Posted {
    ProgressDialog *dialog;
    int kind;
    int percent;
    std::string text;
};

ProgressDialog *g_open = nullptr;

long long now_seconds() {
    return static_cast<long long>(std::time(nullptr));
}

void cancel_pressed(vdialogItem *, vevent *, int code) {
    if (code == 0 && g_open)
        g_open->cancel();
}

vbool close_box(vwindow *) {
    if (g_open)
        g_open->cancel();
    return 0;
}

} // namespace

ProgressDialog::ProgressDialog(CKSMJp2kCompressor &compressor, const Hooks *hooks)
    : compressor_(compressor), hooks_(hooks) {}

ProgressDialog::~ProgressDialog() {
    if (dialog_)
        vdialogDestroy(dialog_);
}

long long ProgressDialog::elapsed() const {
    return now_seconds() - start_;
}

void ProgressDialog::set_text(const char *item, const std::string &text) {
    vdialogItem *i = g_item_recurse_plus(dialog_, item, __FILE__, __LINE__);
    if (auto *t = dynamic_cast<vtextitem *>(i))
        vtextitemSetText(t, text.c_str());
    else if (i)
        vdialogItemSetTitle(i, text.c_str());
}

// Returns 2 when the dialog can't be made or the user aborts the cleanup, and 1 when the work came
// to an end. That 1 also follows a cancel or a failed compression; compressed_ tells whether it
// succeeded.
int ProgressDialog::run() {
    dialog_ = g_dialog_plus("compress_progress", __FILE__, __LINE__);
    if (!dialog_)
        return 2;
    g_open = this;
    cancelled_ = false;
    ended_ = false;
    {
        // Starting at -1 lets a first report of 0 percent count as newer than what is shown.
        std::lock_guard<std::mutex> lock(pending_lock_);
        shown_percent_ = pending_percent_ = -1;
        released_ = false;
    }
    gui_thread_ = std::this_thread::get_id();
    result_ = 0;
    compressed_ = false;
    caption_ = vwindowGetTitle(dialog_) ? vwindowGetTitle(dialog_) : "";
    gauge_ = dynamic_cast<vcontainer *>(g_item_recurse_plus(dialog_, "c1000", __FILE__, __LINE__));
    if (gauge_ && !g_gauge_create(gauge_))
        gauge_ = nullptr;
    if (vdialogItem *b = g_item_recurse_plus(dialog_, "c1001", __FILE__, __LINE__))
        vdialogItemSetNotify(b, &cancel_pressed);
    vwindowSetCloseHook(dialog_, &close_box);
    vwindowSetModal(dialog_, 1);

    set_text("c1003", compressor_.GetOutputFilename().GetStdString());
    compressor_.RegisterKsmStatusClient(this);
    // Set before the spawn, because the worker clears it as its last step. Set afterwards, it
    // could overwrite that and leave run waiting for a worker already gone.
    worker_running_ = true;
    worker_thread_ = _null_thread_id;
    if (ksm_thread_spawn(&worker_thread_, nullptr, &ProgressDialog::worker, this) != 2)
        worker_running_ = false;
    const bool kwv = CKSMImageCompressor::IsKwvFileExtension(compressor_.GetOutputFilename());
    set_text("c1019", kwv ? "Creating compressed KWV v2.0 image file"
                          : "Creating compressed JPEG 2000 image file");
    set_text("c1006", "Unknown");
    start_ = now_seconds();
    // Nothing is compressed under -show, and a worker that could not start finishes nothing.
    if (compressor_.ShowOnly() || !worker_running_)
        OnFinished();

    vdialogOpen(dialog_);
    vtimer *probe = nullptr;
    if (hooks_ && hooks_->progress_open) {
        probe = vtimerCreate();
        vtimerSetRecurrent(probe, 0);
        vtimerSetPeriod(probe, 0, 1000000);
        vtimerSetData(probe, this);
        vtimerSetNotify(probe, [](vtimer *t) {
            auto *self = static_cast<ProgressDialog *>(vtimerGetData(t));
            if (!self->ended_)
                self->hooks_->progress_open(self->dialog_);
        });
        vtimerStart(probe);
    }
    while (!ended_)
        veventProcessFor(50);
    if (probe)
        vtimerDestroy(probe);
    // The worker and the finishing thread end before the compressor may go; what they posted
    // meanwhile finds the dialog ended.
    while (worker_running_ || finishing_running_)
        veventProcessFor(20);
    // Events still queued point at this dialog and own a Posted, hence the flush before run
    // returns.
    veventFlushProcessing();
    g_open = nullptr;
    return result_;
}

// Under ShowOnly it reports no finish, as run does that itself. CloseCompression is called even
// when opening or compressing failed, and stands first in the condition so that it isn't skipped;
// compressed_ needs both steps to succeed.
void ProgressDialog::worker(void *data) {
    auto *self = static_cast<ProgressDialog *>(data);
    CKSMJp2kCompressor &c = self->compressor_;
    if (c.ShowOnly()) {
        c.SetStopStatus(true);
    } else {
        if (c.GetReadyToCompress()) {
            c.SetStopStatus(false);
            if (!c.OpenCompression()) {
                c.CloseCompression(false);
            } else {
                const bool done = c.DoCompression();
                self->compressed_ = c.CloseCompression(done) && done;
            }
        }
        // A compression that could not start ends the dialog too.
        self->OnFinished();
    }
    // Must stay the last access to self: once it is false, run may return and the dialog may go.
    self->worker_running_ = false;
}

void ProgressDialog::finishing(void *data) {
    auto *self = static_cast<ProgressDialog *>(data);
    FinishingCount count(self->last_elapsed_);
    // Checked again after the sleep, so that a compression finished during that second posts no
    // further tick.
    while (!self->compressor_.Finished() && self->worker_running_) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (self->compressor_.Finished() || !self->worker_running_)
            break;
        count.tick();
        self->post(kTick, count.bar(), time_span_text(count.seconds()));
    }
    self->finishing_running_ = false;
}

void ProgressDialog::post(int kind, int percent, const std::string &text) {
    // The worker's reports may reach the GUI thread in any order: each change is kept here and
    // the event only tells the GUI thread to look, so the newest percentage always wins and the
    // messages keep their order.
    {
        std::lock_guard<std::mutex> lock(pending_lock_);
        switch (kind) {
        case kProgress:
            // A report behind the newest one is dropped: 35 after 40 changes nothing, while a
            // second 40 renews the stored text.
            if (percent >= pending_percent_) {
                pending_percent_ = percent;
                pending_text_ = text;
            }
            break;
        case kMessage:
            pending_messages_.push_back(text);
            break;
        case kTick:
            pending_tick_ = true;
            pending_bar_ = percent;
            pending_time_ = text;
            break;
        default:
            pending_finished_ = true;
            break;
        }
    }
    vevent *ev = veventCreateClient();
    veventSetHandler(ev, &ProgressDialog::on_event);
    veventSetClientData(ev, new Posted{this, kind, percent, text});
    veventPost(ev);
}

// One event may take up what several posts stored, so later events can find nothing left to do.
// The Posted is freed even when the dialog has ended.
int ProgressDialog::on_event(vevent *ev) {
    auto *p = static_cast<Posted *>(veventGetClientData(ev));
    if (p) {
        if (!p->dialog->ended_)
            p->dialog->take_pending();
        delete p;
    }
    return 1;
}

void ProgressDialog::take_pending() {
    // Drawing the gauge runs events: a report that arrives meanwhile is taken after this one,
    // not inside it, so an older percentage never follows a newer one.
    if (taking_) {
        again_ = true;
        return;
    }
    taking_ = true;
    do {
        again_ = false;
        take_once();
    } while (again_ && !ended_);
    taking_ = false;
}

// Takes the stored changes in one go under the lock and draws them after releasing it, so drawing
// doesn't hold up the posting threads. The finish is handled last, because it closes the dialog
// and earlier messages would be lost.
void ProgressDialog::take_once() {
    int percent = -1;
    std::string text, time;
    std::deque<std::string> messages;
    bool tick = false, finished = false;
    int bar = 0;
    {
        std::lock_guard<std::mutex> lock(pending_lock_);
        // With 11 shown and 12 pending, 12 is marked as shown and a worker waiting in OnStatus is
        // woken, just before the drawing.
        if (pending_percent_ > shown_percent_) {
            percent = pending_percent_;
            text = pending_text_;
            shown_percent_ = percent;
            shown_.notify_all();
        }
        messages.swap(pending_messages_);
        tick = pending_tick_;
        pending_tick_ = false;
        bar = pending_bar_;
        time = pending_time_;
        finished = pending_finished_;
    }
    if (percent >= 0)
        handle(kProgress, percent, text);
    for (const std::string &m : messages)
        handle(kMessage, 0, m);
    if (tick)
        handle(kTick, bar, time);
    if (finished)
        handle(kFinished, 0, "");
}

bool ProgressDialog::OnStatus(unsigned char percent, CKSMString &text) {
    post(kProgress, percent, text.GetStdString());
    // As a window text set from another thread, the report is shown before the compressor goes
    // on: a GUI thread kept busy (a loaded machine) still shows each percentage, not the last.
    if (std::this_thread::get_id() != gui_thread_) {
        std::unique_lock<std::mutex> lock(pending_lock_);
        // A late report of 35 with 40 shown passes at once. released_ lets the worker go when the
        // dialog has ended and no more percentages are taken. The GUI thread must not wait here,
        // as it would be waiting for itself.
        shown_.wait(lock, [&] { return shown_percent_ >= percent || released_; });
    }
    return true;
}

bool ProgressDialog::OnMessage(CKSMString &text) {
    post(kMessage, 0, text.GetStdString());
    return true;
}

bool ProgressDialog::OnError(CKSMString &text) {
    return OnMessage(text);
}

bool ProgressDialog::OnFinished() {
    // The exchange takes the flag back, so a repeated finish doesn't remove the output file a
    // second time.
    if (cancelled_.exchange(false))
        compressor_.RemoveOutputFile();
    post(kFinished, 0, "");
    return true;
}

void ProgressDialog::handle(int kind, int percent, const std::string &text) {
    switch (kind) {
    case kProgress:
        if (percent < 100) {
            // Kept because the texts from 100 percent on and the ticks count from the time of the
            // last report below 100.
            last_elapsed_ = elapsed();
            set_bar(percent);
            const ProgressView view = progress_view(percent, last_elapsed_, caption_);
            if (view.time_changed)
                set_text("c1006", view.time_text);
            vwindowSetTitle(dialog_, view.caption.c_str());
            if (hooks_ && hooks_->caption)
                hooks_->caption(view.caption.c_str());
        } else {
            set_text("c1006", finishing_time_text(last_elapsed_));
            vwindowSetTitle(dialog_, caption_.c_str());
            set_text("c1019", text);
            if (!finishing_started_) {
                finishing_started_ = true;
                finishing_running_ = true;
                finishing_thread_ = _null_thread_id;
                if (ksm_thread_spawn(&finishing_thread_, nullptr, &ProgressDialog::finishing,
                                     this) != 2)
                    finishing_running_ = false;
            }
        }
        break;
    case kMessage:
        g_pop_warning(dialog_, "%s", text.c_str());
        break;
    case kTick:
        set_text("c1006", text);
        vwindowSetTitle(dialog_, caption_.c_str());
        set_bar(percent);
        break;
    case kFinished:
        end(1);
        break;
    default:
        break;
    }
}

void ProgressDialog::set_bar(int percent) {
    bar_ = percent;
    if (gauge_)
        g_gauge_update_fine(gauge_, static_cast<unsigned>(percent));
}

// Works in two stages. The first press asks the compressor to stop and leaves the dialog open
// until the worker reports its finish. A press while the stop status is set offers to abort the
// cleanup, which ends the dialog with 2, though run still waits for the threads.
void ProgressDialog::cancel() {
    if (ended_)
        return;
    // Set before the stop status, so that a worker stopping at once already finds it in OnFinished
    // and removes the output file.
    cancelled_ = true;
    if (!compressor_.GetStopStatus()) {
        compressor_.SetStopStatus(true);
        if (vdialogItem *b = g_item_recurse_plus(dialog_, "c1001", __FILE__, __LINE__))
            vdialogItemSetTitle(b, "Abort");
        set_text("c1019", "Cleaning up...");
        vwindowFlushRequests();
        return;
    }
    g_ok_cancel(dialog_, "Select OK to abort, or Cancel to continue cleanup operation",
                [](vnotice *, vevent *) -> vbool {
                    if (g_open)
                        g_open->end(2);
                    return 1;
                });
}

// The first result stands; later calls do nothing. released_ is set under the lock so that the
// wake-up can't fall between the worker's test and its sleep in OnStatus. Without the release the
// worker could wait forever, and run with it.
void ProgressDialog::end(int result) {
    if (ended_)
        return;
    ended_ = true;
    {
        std::lock_guard<std::mutex> lock(pending_lock_);
        released_ = true;
    }
    shown_.notify_all();
    result_ = result;
    vdialogClose(dialog_);
}

} // namespace kwv_compress_gui
