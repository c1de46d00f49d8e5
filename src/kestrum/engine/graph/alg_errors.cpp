// Errors during the set-up of an open: collected as text, one message a line, in the context,
// and ending the set-up.

#include "init_alg.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void append_message(pe_context *c, const char *text) {
    const size_t used = std::strlen(c->messages);
    const size_t room = sizeof c->messages - 1 - used;
    std::strncat(c->messages, text, room);
    std::strncat(c->messages, "\n", sizeof c->messages - 1 - std::strlen(c->messages));
}

// Formats the message (at most 1024 bytes, with the system's error text when asked) and ends the
// set-up with it.
void algorithm_error(pe_context *context, bool system, const char *format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    if (system)
        append_system_error(text, sizeof text);
    alg_error_fatal(context, text);
}

} // namespace

extern "C" {

void alg_error_fatal(pe_context *context, const char *text) {
    append_message(context, text ? text : "");
    ++context->error_count;
    context->aborted = 1;
    if (context->guard)
        throw kestrum::engine::Abort{};
    kss_error::internal_error("An algorithm error was raised outside the set-up of an open");
}

void alg_error_vprintf(pe_context *context, const char *format, ...) {
    va_list args;
    va_start(args, format);
    algorithm_error(context, false, format, args);
    va_end(args);
}

void alg_system_error(pe_context *context, const char *format, ...) {
    va_list args;
    va_start(args, format);
    algorithm_error(context, true, format, args);
    va_end(args);
}

void alg_internal_error(pe_context *context, const char *unit, int line, const char *text) {
    alg_error_vprintf(context, "Internal Error:\nFile: %s\nLine: %d\n%s", unit ? unit : "", line,
                      text ? text : "");
}

char *usercode_error_fatal(char **text, const char *format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    char *message = strsave(buffer);
    if (text != nullptr)
        *text = message;
    return message;
}

void init_usercode_error_handling(void) {}

} // extern "C"
