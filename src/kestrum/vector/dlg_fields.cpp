// Fixed-column fields of DLG records and the reader's messages on the library's streams.

#include "dlg_fields.h"
#include "kestrum/platform/console.h"
#include "kestrum/vector/dlg.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A null stream drops the message. The flush after each message keeps the text from waiting in the
// buffer.
void vprint(FILE *stream, const char *format, va_list args) {
    if (!stream)
        return;
    vfprintf(stream, format, args);
    fflush(stream);
}

// The columns of a field, copied and NUL-ended; empty when they lie past the record's end.
std::string columns(const char *record, int column, int width) {
    size_t length = strlen(record);
    // This test must come before the subtraction below, where an unsigned length - column would
    // wrap for a short record. The column must not be negative.
    if (static_cast<size_t>(column) >= length)
        return {};
    std::string f(record + column, std::min(static_cast<size_t>(width), length - column));
    size_t lf = f.find_first_of("\r\n");
    if (lf != std::string::npos)
        f.resize(lf);
    return f;
}

bool blank(const std::string &s) {
    return s.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

namespace kestrum::vector {

// On false the value is left untouched, so a caller can set a default first.
bool dlg_int(const char *record, int column, int width, int32_t *value) {
    std::string f = columns(record, column, width);
    if (blank(f))
        return false;
    char *end;
    errno = 0;
    // Parsing stops at the first character that is not part of the number, so "12 4" gives 12.
    long v = strtol(f.c_str(), &end, 10);
    if (end == f.c_str())
        return false;
    *value = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
    return true;
}

// _get_dtype returns 0 on success, hence the comparison. Blank columns leave the value untouched,
// while text without a number sets it to 0.
bool dlg_real(const char *record, int column, int width, double *value) {
    std::string f = columns(record, column, width);
    if (blank(f))
        return false;
    return _get_dtype(f.c_str(), value) == 0;
}

void dlg_verbose(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprint(ksm_ReturnStdOut(), format, args);
    va_end(args);
}

void dlg_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprint(ksm_ReturnStdErr(), format, args);
    va_end(args);
}

} // namespace kestrum::vector
