#pragma once
// Trace log in $KSMTMP/tracelog, written only when TRACE is set.

extern "C" {

int tracelog(const char *format, ...) __attribute__((format(printf, 1, 2)));
int trace_header(const char *file, int line);
void win32_lock_trace(int a, int b);
void win32_unlock_trace(int a, int b);

} // extern "C"
