#pragma once
// What the toolkit glue's own sources share and the library's test probe may read.
#include "ksmguig/error_stream.h"
#include "rovuzu/rovuzu.h"

#include <string>

namespace ksmguig {

// printf-style into a std::string.
std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The process whose pipe a descriptor is, when it has ended (peeked at, not reaped): true with
// its exit status in the process layer's conventions; false while it runs or when unknown.
bool peek_exit_status(int fd, int *status);

// Whether the caller is the GUI thread: the toolkit's answer once it has started, before that
// the core library's main thread.
bool is_gui_thread();

} // namespace ksmguig
