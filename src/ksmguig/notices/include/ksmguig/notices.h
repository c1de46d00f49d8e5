#pragma once
// Notices and questions. None blocks: each shows a window and returns; answers come back through
// callbacks in the GUI thread. Every notice carries the program title. GUI thread only, except
// the g_thread_ forms, which any thread may call. A null parent places a notice over the screen.
// Before the toolkit has started, warnings go to the library's error stream instead.
#include "rovuzu/rovuzu.h"

// The program title: "Kestrum" (or "Kestrum Status" when g_get_title_status is asked first)
// until g_set_title sets one.
const char *g_get_title();
const char *g_get_title_status();
void g_set_title(const char *title);

// Tells the glue that a program's own notice window now shows this text, as every glue notice
// does when it opens (the test probe's notice log hears of it).
void g_notice_shown(const char *text);

// A warning with an OK button; only the newest warning stays on the screen.
void g_pop_warning(vwindow *parent, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same for a report of success: the information icon instead of the warning's.
void g_pop_info(vwindow *parent, const char *format, ...) __attribute__((format(printf, 2, 3)));
// g_pop_warning without an OK button, closed by g_close_pop_warning_no_ok.
void g_pop_warning_no_ok(vwindow *parent, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void g_close_pop_warning_no_ok();
// Adds the text to the open append notice (the joined text is cut to 1,000 characters).
void g_pop_warning_append(vwindow *parent, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// g_pop_warning and g_pop_warning_append from any thread (through the GUI thread's event pool).
void g_thread_pop_warning(vwindow *parent, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void g_thread_pop_warning_append(vwindow *parent, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// g_pop_info from any thread.
void g_thread_pop_info(vwindow *parent, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Destroys a toolkit object (a notice) from the event loop, after the current event.
void g_destroy_notice_later(vobject *notice);

// Yes/No (and Cancel): callback(1, data) for Yes, callback(0, data) for No or when the notice is
// closed from its frame; Cancel calls nothing.
using g_answer_func = void (*)(int answer, void *data);
void g_getyn(vwindow *parent, const char *text, g_answer_func callback, void *data);
void g_getync(vwindow *parent, const char *text, g_answer_func callback, void *data);
// OK and Cancel: the hook runs on OK; Cancel only closes.
void g_ok_cancel(vwindow *parent, const char *text, vnoticeHook hook);
// OK only: the hook runs on OK and when the notice is closed from its frame.
void g_confirm(vwindow *parent, const char *text, vnoticeHook hook);
// The same for a report of success, with the information icon.
void g_confirm_info(vwindow *parent, const char *text, vnoticeHook hook);
// "Save", "Discard" and Cancel: callback(0), (1) or (2). A null text asks "Save changes before
// exiting?".
void g_save_before_exit(vwindow *parent, const char *text, void (*callback)(int choice));

namespace ksmguig {

// g_thread_pop_warning for callers that must never wait (the core library's message boxes,
// which may come while a library lock is held).
void thread_warning_nowait(const char *text);

} // namespace ksmguig
