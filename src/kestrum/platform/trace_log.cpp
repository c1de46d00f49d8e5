// The trace log: $KSMTMP/tracelog, appended to only when TRACE is set.
#include "kestrum/platform/trace_log.h"

#include "private_temp.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

FILE *trace_file = nullptr;
bool trace_tried = false;
char trace_program[256] = "";

// Opens the trace log once, when TRACE is set; the program name comes from the command line.
FILE *trace() {
    if (trace_tried)
        return trace_file;
    trace_tried = true;
    if (!getenv("TRACE"))
        return nullptr;
    const char *dir = getenv("KSMTMP");
    std::string path = std::string(dir ? dir : "/tmp") + "/tracelog";
    // The name is fixed and the directory may be shared: only a file of the user's own is
    // appended to.
    const int fd = kestrum::open_own_log(path);
    trace_file = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (fd >= 0 && trace_file == nullptr)
        close(fd);
    if (FILE *cmd = fopen("/proc/self/cmdline", "re")) {
        char line[4096] = "";
        size_t n = fread(line, 1, sizeof line - 1, cmd);
        fclose(cmd);
        line[n] = '\0';
        const char *slash = strrchr(line, '/');
        snprintf(trace_program, sizeof trace_program, "%s", slash ? slash + 1 : line);
    }
    return trace_file;
}

} // namespace

extern "C" {

int tracelog(const char *format, ...) {
    FILE *f = trace();
    if (!f || !format)
        return 0;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fflush(f);
    return 0;
}

int trace_header(const char *file, int line) {
    FILE *f = trace();
    if (!f)
        return 0;
    fprintf(f, "APPLICATION: %s\nFILE: %s at LINE: %d\n\n", trace_program, file ? file : "", line);
    fflush(f);
    return 0;
}

void win32_lock_trace(int a, int b) {}
void win32_unlock_trace(int a, int b) {}

} // extern "C"
