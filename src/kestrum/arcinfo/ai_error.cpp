// The coverage layer's message set and its recorders: each message is formatted here and
// recorded, under its code, through the library's locked error state.
#include "kestrum/arcinfo/aio.h"

#include "kestrum/platform/error.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Formats into the library's message size; a longer message is cut there.
int record(int code, const char *format, va_list ap) {
    char text[KSS_ERRTEXT_SIZE];
    vsnprintf(text, sizeof text, format, ap);
    return KSS_setup_error_text(code, text);
}

int record_f(int code, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = record(code, format, ap);
    va_end(ap);
    return r;
}
} // namespace

extern "C" int AI_setup_error(int code, ...) {
    va_list ap;
    va_start(ap, code);
    int r = code;
    switch (code) {
    case AI_ERR_MESSAGE: {
        const char *text = va_arg(ap, const char *);
        r = record_f(code, "%s", text ? text : "");
        break;
    }
    case AI_ERR_NULL_SPEC:
        r = record_f(code, "Null file or device specification");
        break;
    case AI_ERR_INTERNAL: {
        const char *text = va_arg(ap, const char *);
        r = record_f(code, "Internal error: \"%s\"", text ? text : "");
        break;
    }
    case AI_ERR_STATFS_FAILED: {
        const char *path = va_arg(ap, const char *);
        r = record_f(code, "statfs() failed on %s", path ? path : "");
        break;
    }
    case AI_ERR_NULL_STATFS_SPEC:
        r = record_f(code, "NULL file specification passed to statfs()");
        break;
    default:
        break; // codes without a message are not recorded
    }
    va_end(ap);
    return r;
}

namespace ai_error {
int message(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = record(AI_ERR_MESSAGE, format, ap);
    va_end(ap);
    return r;
}
int null_spec() {
    return AI_setup_error(AI_ERR_NULL_SPEC);
}
int internal(const char *text) {
    return AI_setup_error(AI_ERR_INTERNAL, text);
}
int statfs_failed(const char *path) {
    return AI_setup_error(AI_ERR_STATFS_FAILED, path);
}
int null_statfs_spec() {
    return AI_setup_error(AI_ERR_NULL_STATFS_SPEC);
}
} // namespace ai_error
