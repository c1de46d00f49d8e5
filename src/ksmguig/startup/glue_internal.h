#pragma once
// What the library's own modules share and its test probe may read.
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

namespace ksmguig {

// The window options of the command line, applied to the first dialog a program loads: pointers
// into the program's argv ("-name" and "-title" share one).
struct WindowOptions {
    const char *title = nullptr;
    const char *geometry = nullptr;
};
WindowOptions &window_options();

// The words g_vstartup_intern gave the toolkit (for the test probe).
const std::vector<std::string> &started_kit_words();

// Writes a text on the library's error stream through the toolkit's console output.
void print_error_stream(const char *text);
// printf-style into a std::string.
std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Called with each notice's text as it is shown (the test probe logs them); null: none.
using NoticeObserver = void (*)(const char *text);
void set_notice_observer(NoticeObserver observer);

// The process whose pipe a descriptor is, when it has ended (peeked at, not reaped): true with
// its exit status in the process layer's conventions; false while it runs or when unknown.
bool peek_exit_status(int fd, int *status);

} // namespace ksmguig

namespace ksmguig {

// Whether the caller is the GUI thread: the toolkit's answer once it has started, before that
// the core library's main thread.
bool is_gui_thread();
// A client event for a caller that must not wait: one from the pool when it holds any, else a
// new one made directly (the toolkit allows that in any thread).
vevent *create_mtclient_nowait();
// g_thread_pop_warning for callers that must never wait (the core library's message boxes,
// which may come while a library lock is held).
void thread_warning_nowait(const char *text);

} // namespace ksmguig
