#include "kestrum/console.h"

#include <cstdarg>
#include <cstdio>

namespace {
ksm_message_box_hook message_box_hook = nullptr;
}

extern "C" {

const char *progname = "kestrum";

FILE *ksm_ReturnStdIn(void) { return stdin; }
FILE *ksm_ReturnStdOut(void) { return stdout; }
FILE *ksm_ReturnStdErr(void) { return stderr; }

int ksm_printf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(ksm_ReturnStdOut(), format, ap);
    va_end(ap);
    return n;
}

ksm_message_box_hook ksm_set_message_box_hook(ksm_message_box_hook hook) {
    ksm_message_box_hook old = message_box_hook;
    message_box_hook = hook;
    return old;
}

void ksm_message_box(const char *text, const char *title, int flags) {
    if (message_box_hook) {
        message_box_hook(text ? text : "", title ? title : "", flags);
        return;
    }
    FILE *err = ksm_ReturnStdErr();
    fprintf(err, "%s: %s%s%s\n", progname ? progname : "", title && *title ? title : "",
            title && *title ? ": " : "", text ? text : "");
    fflush(err);
}

} // extern "C"
