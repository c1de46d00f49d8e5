/*
 * Keeps the last error of the library as a code and a text, and builds message strings for
 * callers. The set-up functions format a message and store it in one shared buffer, to which
 * KSS_error.text then points; KSS_error_text and KSS_output_error read it from there. Writers hold
 * csect while they replace the record. The construct functions leave the record alone and return
 * an allocated string instead. Variants that add the system's text save errno on entry, before
 * other calls can change it.
 */
#include "kestrum/platform/error.h"

#include "error_stream.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
char message_buffer[KSS_ERRTEXT_SIZE];

const char *format_of(int code) {
    // Valid codes run from 1 to 196; 0 and 197 give null, which makes the set-up functions return
    // the code without touching the record.
    if (code < 1 || code > 196)
        return nullptr;
    return KSS_errmsg[code];
}

// Appends the system's text for the error number saved_errno.
void append_error_text(char *buffer, size_t size, int saved_errno) {
    if (!buffer || size == 0)
        return;
    size_t len = strnlen(buffer, size);
    // At least one character must fit besides the terminator; a full buffer is left as it is.
    if (len + 1 >= size)
        return;
    char line[300];
    char sys[256];
    if (saved_errno != 0) {
        // strerror may return storage shared between threads, which is why callers hold csect
        // around this function.
        snprintf(sys, sizeof sys, "%s", strerror(saved_errno));
        snprintf(line, sizeof line, "Last system error = %s", sys);
    } else {
        snprintf(line, sizeof line, "Last system error = %d, %s", saved_errno,
                 strerror(saved_errno));
    }
    // The system's text goes on a line of its own, without a blank line if the message already
    // ends in a newline.
    const char *lf = (len > 0 && buffer[len - 1] == '\n') ? "" : "\n";
    snprintf(buffer + len, size - len, "%s%s", lf, line);
}

// The arguments may be the recorded text itself (a message that quotes the previous one), so
// the new text is made apart and copied in afterwards.
int record(int code, const char *format, va_list ap, bool system, int saved_errno) {
    kestrum::MutexGuard g(csect);
    char text[sizeof message_buffer];
    vsnprintf(text, sizeof text, format, ap);
    if (system)
        append_error_text(text, sizeof text, saved_errno);
    memcpy(message_buffer, text, sizeof message_buffer);
    KSS_error.code = code;
    // The record points at the shared buffer, so a text pointer kept by a caller shows the next
    // message once one is recorded.
    KSS_error.text = message_buffer;
    return code;
}

char *construct(char **variable, bool system, int saved_errno, const char *format, va_list ap) {
    char local[2048];
    // Messages are cut at 2047 characters, and a message that fills the buffer leaves no room for
    // the system's text.
    vsnprintf(local, sizeof local, format, ap);
    if (system) {
        kestrum::MutexGuard g(csect);
        append_error_text(local, sizeof local, saved_errno);
    }
    char *copy = strsave(local);
    // The stored pointer and the returned one are the same allocation, so it must be freed only
    // once.
    if (variable)
        *variable = copy;
    return copy;
}
} // namespace

int kestrum::error_stream_vprintf(const char *format, va_list ap) {
    FILE *err = ksm_ReturnStdErr();
    if (!err || !format)
        return 0;
    int n = vfprintf(err, format, ap);
    fflush(err);
    return n;
}

extern "C" {

KSS_error_record KSS_error = {0, nullptr};

int KSS_setup_error(int code, ...) {
    const char *format = format_of(code);
    if (!format)
        return code; // codes without a message are not recorded
    va_list ap;
    va_start(ap, code);
    record(code, format, ap, false, 0);
    va_end(ap);
    return code;
}

int KSS_setup_system_error(int code, ...) {
    // This has to come first: the lookup, the lock and the formatting may all change errno.
    int saved_errno = errno;
    const char *format = format_of(code);
    if (!format)
        return code;
    va_list ap;
    va_start(ap, code);
    record(code, format, ap, true, saved_errno);
    va_end(ap);
    return code;
}

int KSS_setup_vds_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    // The caller's format is used in place of a table entry, always under code 49.
    record(49, format ? format : "", ap, false, 0);
    va_end(ap);
    return 49;
}

int KSS_setup_error_text(int code, const char *text) {
    kestrum::MutexGuard g(csect);
    // The text is copied, not formatted, so percent signs in it are harmless. One byte is kept for
    // the terminator, and a null text is recorded as an empty message.
    const size_t n = text ? strnlen(text, sizeof message_buffer - 1) : 0;
    memmove(message_buffer, text ? text : "", n); // the text may be the recorded one
    message_buffer[n] = '\0';
    KSS_error.code = code;
    KSS_error.text = message_buffer;
    return code;
}

const char *KSS_error_text(void) {
    // Before the first error the record holds a null text, which is given out as an empty string.
    return KSS_error.text ? KSS_error.text : "";
}

void KSS_output_error(void) {
    kestrum::MutexGuard g(csect);
    FILE *err = ksm_ReturnStdErr();
    if (!err)
        return;
    fprintf(err, "KSS Error:\n");
    fprintf(err, "    %d\n", KSS_error.code);
    fprintf(err, "    %s\n", KSS_error_text());
    fflush(err);
}

int KSS_error_vprintf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = kestrum::error_stream_vprintf(format, ap);
    va_end(ap);
    return n;
}

char *construct_errmsg(char **variable, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char *r = construct(variable, false, 0, format ? format : "", ap);
    va_end(ap);
    return r;
}

char *construct_system_errmsg(char **variable, const char *format, ...) {
    // Saved before formatting, so the appended text describes the failure the caller saw.
    int saved_errno = errno;
    va_list ap;
    va_start(ap, format);
    char *r = construct(variable, true, saved_errno, format ? format : "", ap);
    va_end(ap);
    return r;
}

void append_system_error(char *buffer, size_t size) {
    int saved_errno = errno;
    kestrum::MutexGuard g(csect);
    append_error_text(buffer, size, saved_errno);
}

} // extern "C"
