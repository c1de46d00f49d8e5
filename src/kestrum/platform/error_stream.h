#pragma once
// Formatted output on the library's standard error stream, shared by the printf-style
// diagnostics of the error and file modules.
#include <cstdarg>

namespace kestrum {
// Prints and flushes at once; returns the characters written, 0 without a stream or format.
int error_stream_vprintf(const char *format, va_list ap);
} // namespace kestrum
