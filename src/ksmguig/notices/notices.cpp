// Notices and questions: warnings (one on the screen at a time), the growing append notice,
// warnings from worker threads, yes/no questions and confirmations. None blocks.
#include "ksmguig/notices.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/platform/threads.h"
#include "ksmguig/error_stream.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/resources.h"
#include "notices_internal.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kWarningBuffer = 10240;
constexpr std::size_t kThreadBuffer = 2048;
constexpr std::size_t kAppendLimit = 1000;
constexpr int kThreadWarningPriority = 191;

char *g_title = nullptr;
vnotice *g_warning = nullptr;
vnotice *g_warning_no_ok = nullptr;
vnotice *g_append = nullptr;
vnotice *g_confirmation = nullptr;
vnoticeHook g_confirmation_hook = nullptr;
void (*g_save_callback)(int) = nullptr;
ksmguig::NoticeObserver g_observer = nullptr;

std::string vformat(std::size_t buffer, const char *format, std::va_list ap) {
    std::string s(buffer, '\0');
    int n = std::vsnprintf(s.data(), buffer, format, ap);
    s.resize(n < 0 ? 0 : std::min(std::size_t(n), buffer - 1));
    return s;
}

// Before the toolkit runs (a console back end) a warning goes to the library's error stream.
bool print_without_kit(const std::string &text) {
    if (vstartupDone())
        return false;
    ksmguig::print_error_stream(
        kestrum::text::format_text("%s: %s\n", progname ? progname : "kestrum", text.c_str())
            .c_str());
    return true;
}

// Closes a notice at once and destroys it from the event loop (it may be the one whose button
// is being handled).
void retire(vnotice *&n) {
    if (!n)
        return;
    vnotice *old = n;
    n = nullptr;
    vexFrame([&] {
        if (vwindowIsOpen(old))
            vwindowClose(old);
    });
    vexFrame([&] { vinstanceDestroyLater(old); });
}

// Title, text, natural size, placement over the parent or the screen, open. A notice shown
// again (`again`) is placed anew as a new one would be.
// The window a notice belongs over: the caller's, unless the user works in a dialog of the
// program while the caller names a top-level window (the main window, say) or none; then the
// notice is about that dialog and opens over it, not far away.
vwindow *notice_owner(vwindow *parent, vnotice *n) {
    vwindow *active = vwindowGetFocusWindow();
    if (!active || active == parent || active == n || !vwindowIsOpen(active) ||
        dynamic_cast<vnotice *>(active) || !dynamic_cast<vdialog *>(active))
        return parent;
    if (!parent || !parent->leader)
        return active;
    for (vwindow *w = active->leader; w; w = w->leader)
        if (w == parent)
            return active;
    return parent;
}

void show(vnotice *n, vwindow *parent, const std::string &text, bool bring_parent,
          bool again = false) {
    parent = notice_owner(parent, n);
    vnoticeSetTitle(n, g_get_title());
    vnoticeSetText(n, _vcharScribeASCIIToWindows(text.c_str()).c_str());
    // Set each time: a notice shown again must not keep a leader that has gone since.
    vwindowSetLeader(n, parent);
    if (parent) {
        if (bring_parent) {
            if (vwindowIsIconified(parent))
                vwindowUniconify(parent);
            vwindowOpen(parent);
            g_set_title_icon(parent);
            vwindowRaise(parent);
        }
    }
    if (g_observer)
        g_observer(text.c_str());
    vnoticeOpen(n);
    if (again)
        vwindowPlace(n, parent, vrectPLACE_CENTER, vrectPLACE_CENTER);
}

void warning_notify(vdialog *d, vevent *ev) {
    if (ev->type != veventWINDOW_CLOSED || ev->state != 1)
        return;
    auto *n = static_cast<vnotice *>(d);
    vwindowClose(n);
    if (n == g_warning_no_ok)
        g_warning_no_ok = nullptr;
}

vbool warning_ok(vnotice *, vevent *) {
    return 1;
}

// A new warning replaces the one on the screen: only the newest is ever visible. While that one
// is still open (and has or lacks its OK button as the new one would) it takes the new text, so
// that a program warning thousands of times in a row, a worker say, keeps one window instead of
// making one for each warning and leaving the old ones to be destroyed.
void show_warning(vwindow *parent, const std::string &text, bool with_ok,
                  bool informative = false) {
    if (print_without_kit(text))
        return;
    vexFrame([&] {
        vnotice *n = g_warning;
        const bool again = n && vwindowIsOpen(n) && (n == g_warning_no_ok) != with_ok;
        if (!again) {
            retire(g_warning);
            n = vnoticeCreate();
            g_warning = n;
            g_warning_no_ok = nullptr;
            if (!with_ok) {
                vnoticeShowOk(n, 0);
                g_warning_no_ok = n;
            }
            vobjectSetData(n, n);
            vdialogSetNotify(n, &warning_notify);
            vnoticeSetOkHook(n, &warning_ok);
        }
        vnoticeSetInformative(n, informative);
        show(n, parent, text, true, again);
    });
}

vbool append_ok(vnotice *n, vevent *) {
    vwindowClose(n);
    return 0;
}

void append_notify(vdialog *d, vevent *ev) {
    if (ev->type == veventWINDOW_CLOSED && ev->state == 1)
        vwindowClose(d);
}

// The text joins the text of the append notice on the screen, which shows the whole (as the
// warning notice does, the open one is kept); a closed one is replaced by a new one.
void show_append(vwindow *parent, const std::string &text) {
    if (print_without_kit(text))
        return;
    vexFrame([&] {
        vnotice *n = g_append;
        const bool again = n && vwindowIsOpen(n);
        std::string joined = again ? n->text + text : text;
        if (joined.size() > kAppendLimit)
            joined.resize(kAppendLimit);
        if (!again) {
            retire(g_append);
            n = vnoticeCreate();
            g_append = n;
            vobjectSetData(n, n);
            vdialogSetNotify(n, &append_notify);
            vnoticeSetOkHook(n, &append_ok);
        }
        show(n, parent, joined, false, again);
        vwindowInval(n);
    });
}

struct ThreadWarning {
    vwindow *parent;
    char *text;
    bool append;
    bool informative;
};

int thread_warning_handler(vevent *ev) {
    auto *rec = static_cast<ThreadWarning *>(veventGetClientData(ev));
    if (!rec)
        return 0;
    g_add_events();
    // The text was formatted in the worker: shown as it is, never formatted again.
    if (rec->append)
        show_append(rec->parent, rec->text);
    else
        show_warning(rec->parent, rec->text, true, rec->informative);
    safe_free(rec->text);
    safe_free(rec);
    veventSetClientData(ev, nullptr);
    return 1;
}

void post_thread_warning(vwindow *parent, const std::string &text, bool append, bool may_wait,
                         bool informative = false) {
    if (print_without_kit(text))
        return;
    // The event is taken before the library lock: a worker waiting for the GUI thread to refill
    // the pool must not hold a lock that the GUI thread takes whenever it records an error.
    vevent *ev = may_wait ? g_create_mtclient() : ksmguig::create_mtclient_nowait();
    ThreadWarning *rec = nullptr;
    {
        kestrum::MutexGuard lock(csect);
        rec = static_cast<ThreadWarning *>(malloc_or_die(sizeof(ThreadWarning)));
        rec->parent = parent;
        rec->text = strsave(text.c_str());
        rec->append = append;
        rec->informative = informative;
    }
    if (!ev) {
        ksmguig::print_error_stream("Kestrum internal error: Could not allocate async message\n");
        safe_free(rec->text);
        safe_free(rec);
        return;
    }
    veventSetClientData(ev, rec);
    veventSetHandler(ev, &thread_warning_handler);
    veventSetPriority(ev, kThreadWarningPriority);
    g_post_mtclient(ev);
}

// --- questions -----------------------------------------------------------------------------

struct Question {
    g_answer_func callback;
    bool answered;
    void *data;
};

void answer(vnotice *n, int value, bool call) {
    auto *q = static_cast<Question *>(vobjectGetData(n));
    vwindowClose(n);
    g_destroy_notice_later(n);
    vobjectSetData(n, nullptr);
    if (!q)
        return;
    q->answered = true;
    if (call && q->callback)
        q->callback(value, q->data);
    safe_free(q);
}

vbool question_yes(vnotice *n, vevent *) {
    answer(n, 1, true);
    return 1;
}
vbool question_no(vnotice *n, vevent *) {
    answer(n, 0, true);
    return 1;
}
vbool question_cancel(vnotice *n, vevent *) {
    answer(n, 0, false);
    return 1;
}

// The notice closed from its frame: the answer is No, once.
vbool question_closed(vwindow *w) {
    auto *n = static_cast<vnotice *>(w);
    auto *q = static_cast<Question *>(vobjectGetData(n));
    vobjectSetData(n, nullptr);
    if (q && !q->answered && q->callback)
        q->callback(0, q->data);
    safe_free(q);
    g_destroy_notice_later(n);
    return 1;
}

void ask(vwindow *parent, const char *text, g_answer_func callback, void *data, bool cancel) {
    vexFrame([&] {
        vnotice *n = vnoticeCreate();
        // A question is answered Yes or No (or Cancel), never OK.
        vnoticeSetOkTitle(n, "Yes");
        vnoticeShowNo(n, 1);
        if (cancel) {
            vnoticeShowCancel(n, 1);
            vnoticeSetCancelHook(n, &question_cancel);
        }
        auto *q = static_cast<Question *>(malloc_or_die(sizeof(Question)));
        *q = {callback, false, data};
        vobjectSetData(n, q);
        vnoticeSetOkHook(n, &question_yes);
        vnoticeSetNoHook(n, &question_no);
        vwindowSetCloseHook(n, &question_closed);
        show(n, parent, text ? text : "", false);
    });
}

// --- confirmations -------------------------------------------------------------------------

vbool confirmation_closed(vwindow *w) {
    vevent ev;
    ev.type = veventWINDOW_CLOSED;
    ev.state = 1;
    ev.target = w;
    if (g_confirmation_hook && w == g_confirmation)
        g_confirmation_hook(static_cast<vnotice *>(w), &ev);
    return 1;
}

vbool save_choice(vnotice *n, int choice) {
    if (g_save_callback && n == g_confirmation)
        g_save_callback(choice);
    return 1;
}
vbool save_save(vnotice *n, vevent *) {
    return save_choice(n, 0);
}
vbool save_discard(vnotice *n, vevent *) {
    return save_choice(n, 1);
}
vbool save_cancel(vnotice *n, vevent *) {
    return save_choice(n, 2);
}

// Raised once more from the event loop, so that it ends above the window that was active; a
// notice replaced meanwhile is left alone.
void raise_confirmation(void *n) {
    if (n && n == g_confirmation)
        vwindowRaise(g_confirmation);
}

void confirm(vwindow *parent, const char *text, vnoticeHook hook, void (*save)(int),
             bool with_cancel, bool informative = false) {
    vexFrame([&] {
        retire(g_confirmation);
        vnotice *n = vnoticeCreate();
        g_confirmation = n;
        vnoticeSetInformative(n, informative);
        if (!save) {
            vnoticeShowCancel(n, with_cancel);
            vnoticeShowNo(n, 0);
            vnoticeSetOkTitle(n, "OK");
            g_confirmation_hook = hook;
            g_save_callback = nullptr;
            vnoticeSetOkHook(n, hook);
            if (!with_cancel)
                vwindowSetCloseHook(n, &confirmation_closed);
        } else {
            vnoticeShowCancel(n, 1);
            vnoticeShowNo(n, 1);
            vnoticeSetOkTitle(n, "Save");
            vnoticeSetNoTitle(n, "Discard");
            g_confirmation_hook = nullptr;
            g_save_callback = save;
            vnoticeSetOkHook(n, &save_save);
            vnoticeSetNoHook(n, &save_discard);
            vnoticeSetCancelHook(n, &save_cancel);
        }
        show(n, parent, std::string(text ? text : "") + " ", false);
    });
    g_send_data(g_confirmation, 0, &raise_confirmation);
}

} // namespace

namespace ksmguig {

void set_notice_observer(NoticeObserver observer) {
    g_observer = observer;
}

void thread_warning_nowait(const char *text) {
    post_thread_warning(nullptr, text ? text : "", false, false);
}

} // namespace ksmguig

const char *g_get_title() {
    if (!g_title)
        g_title = strsave("Kestrum");
    return g_title;
}

const char *g_get_title_status() {
    if (!g_title)
        g_title = strsave("Kestrum Status");
    return g_title;
}

void g_set_title(const char *title) {
    safe_free(g_title);
    g_title = strsave(title);
}

void g_notice_shown(const char *text) {
    if (g_observer)
        g_observer(text ? text : "");
}

void g_pop_warning(vwindow *parent, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string text = vformat(kWarningBuffer, format, ap);
    va_end(ap);
    show_warning(parent, text, true);
}

void g_pop_info(vwindow *parent, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string text = vformat(kWarningBuffer, format, ap);
    va_end(ap);
    show_warning(parent, text, true, true);
}

void g_pop_warning_no_ok(vwindow *parent, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string text = vformat(kWarningBuffer, format, ap);
    va_end(ap);
    show_warning(parent, text, false);
}

void g_close_pop_warning_no_ok() {
    if (g_warning_no_ok) {
        vnotice *n = g_warning_no_ok;
        g_warning_no_ok = nullptr;
        vexFrame([&] { vwindowClose(n); });
    }
}

void g_pop_warning_append(vwindow *parent, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string text = vformat(kThreadBuffer, format, ap);
    va_end(ap);
    show_append(parent, text);
}

void g_thread_pop_warning(vwindow *parent, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string text = vformat(kThreadBuffer, format, ap);
    va_end(ap);
    post_thread_warning(parent, text, false, true);
}

void g_thread_pop_info(vwindow *parent, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string text = vformat(kThreadBuffer, format, ap);
    va_end(ap);
    post_thread_warning(parent, text, false, true, true);
}

void g_thread_pop_warning_append(vwindow *parent, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::string text = vformat(kThreadBuffer, format, ap);
    va_end(ap);
    post_thread_warning(parent, text, true, true);
}

namespace {
int destroy_handler(vevent *ev) {
    if (auto *obj = static_cast<vobject *>(veventGetClientData(ev)))
        vobjectDestroy(obj);
    return 1;
}
} // namespace

void g_destroy_notice_later(vobject *notice) {
    vevent *ev = veventCreateClient();
    if (!ev)
        return;
    veventSetClientData(ev, notice);
    veventSetPriority(ev, 0);
    veventSetHandler(ev, &destroy_handler);
    veventPost(ev);
}

void g_getyn(vwindow *parent, const char *text, g_answer_func callback, void *data) {
    ask(parent, text, callback, data, false);
}

void g_getync(vwindow *parent, const char *text, g_answer_func callback, void *data) {
    ask(parent, text, callback, data, true);
}

void g_ok_cancel(vwindow *parent, const char *text, vnoticeHook hook) {
    confirm(parent, text, hook, nullptr, true);
}

void g_confirm(vwindow *parent, const char *text, vnoticeHook hook) {
    confirm(parent, text, hook, nullptr, false);
}

void g_confirm_info(vwindow *parent, const char *text, vnoticeHook hook) {
    confirm(parent, text, hook, nullptr, false, true);
}

void g_save_before_exit(vwindow *parent, const char *text, void (*callback)(int)) {
    confirm(parent, text ? text : "Save changes before exiting?", nullptr, callback, false);
}
