#pragma once
// The modal "Compressing Image" dialog: runs one compression on a worker thread, shows its
// progress, the time left and the output name, stops it on Cancel and removes the partial output
// once the compressor has stopped. GUI thread only, except the status slots (the worker's).
#include "kestrum/platform/threads.h"
#include "kestrum_ng/ksm_compressor.h"
#include "rovuzu/rovuzu.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kwv_compress_gui {

struct Hooks;

class ProgressDialog : public IKSMStatusClient {
  public:
    ProgressDialog(CKSMJp2kCompressor &compressor, const Hooks *hooks);
    ~ProgressDialog() override;
    // Runs the dialog until the compressor has finished (1, OK) or the user aborts (2, Cancel).
    // Returns once the worker has ended.
    int run();

    // The status slots, called on the worker thread: each posts its change to the GUI thread; a
    // progress report returns once the GUI thread has shown it (or the dialog has ended).
    bool OnStatus(unsigned char percent, CKSMString &text) override;
    bool OnMessage(CKSMString &text) override;
    bool OnError(CKSMString &text) override;
    bool OnFinished() override;

    // GUI thread: the Cancel button, Escape and the close box.
    void cancel();
    vdialog *dialog() const { return dialog_; }
    // The gauge's percentage as last set.
    int bar() const { return bar_; }
    // Whether the worker's compression and its closing succeeded.
    bool compressed() const { return compressed_; }

  private:
    static void worker(void *self);
    static void finishing(void *self);
    static int on_event(vevent *event);
    void post(int kind, int percent, const std::string &text);
    void take_pending();
    void take_once();
    void handle(int kind, int percent, const std::string &text);
    void set_text(const char *item, const std::string &text);
    void end(int result);
    void set_bar(int percent);
    long long elapsed() const;

    CKSMJp2kCompressor &compressor_;
    const Hooks *hooks_;
    vdialog *dialog_ = nullptr;
    vcontainer *gauge_ = nullptr;
    int bar_ = 0;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> compressed_{false};
    std::atomic<bool> worker_running_{false}, finishing_running_{false};
    std::string caption_;
    long long start_ = 0;
    long long last_elapsed_ = 0;
    int result_ = 0;
    bool ended_ = false;
    bool finishing_started_ = false;
    bool taking_ = false, again_ = false;
    // What the worker reported and the GUI thread has not shown yet.
    std::mutex pending_lock_;
    int pending_percent_ = -1, shown_percent_ = -1;
    bool released_ = false;         // the dialog has ended: no report waits any more
    std::condition_variable shown_; // shown_percent_ or released_ changed
    std::thread::id gui_thread_;
    std::string pending_text_;
    std::deque<std::string> pending_messages_;
    bool pending_tick_ = false, pending_finished_ = false;
    int pending_bar_ = 0;
    std::string pending_time_;
    ksm_thread worker_thread_{}, finishing_thread_{};
};

} // namespace kwv_compress_gui
