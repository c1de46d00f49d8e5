// DLG input cut into records, from disk files or tapes, in blocks of 1 MB, and the numeric
// continuation records of nodes, areas and lines.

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
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBlockSize = 1048576;

// The reader of one input at a time.
struct BlockReader {
    std::vector<char> block = std::vector<char>(kBlockSize);
    int position = 0;
    int available = 0;
    bool first = true;
};
BlockReader g_reader;

void vprint(FILE *stream, const char *format, va_list args) {
    if (!stream)
        return;
    vfprintf(stream, format, args);
    fflush(stream);
}

bool refill(int fd) {
    int n = dlg_fileread(fd, g_reader.block.data(), kBlockSize);
    if (n < 0) {
        kestrum::vector::dlg_error("ERROR! Read length=%d %s\n", -1, "- probably end-of-tape");
        return false;
    }
    g_reader.position = 0;
    g_reader.available = n;
    return n > 0;
}

void decide_layout() {
    const char *b = g_reader.block.data();
    int n = g_reader.available;
    haveSTD = 0;
    if (n > 41) {
        std::string head(b + 41, static_cast<size_t>(std::min(n - 41, 10)));
        int year = 0, other = 0;
        int found = sscanf(head.c_str(), "%4d,%5d", &year, &other);
        if ((found >= 1 && year > 1700 && year < 3000) ||
            (found == 2 && other > 1700 && other < 3000)) {
            haveSTD = 1;
            return;
        }
    }
    if (memchr(b, '\n', static_cast<size_t>(std::min(n, 81))))
        haveSTD = 2;
}

// Copies up to `want` bytes of the block into out; in layout 2 a line feed ends the record
// (inclusive). Returns the bytes copied and whether the record ended.
int take(char *out, int want, bool &ended) {
    int n = std::min(want, g_reader.available);
    ended = n == want;
    if (haveSTD == 2) {
        const char *start = g_reader.block.data() + g_reader.position;
        const void *lf = memchr(start, '\n', static_cast<size_t>(n));
        if (lf) {
            n = static_cast<int>(static_cast<const char *>(lf) - start) + 1;
            ended = true;
        }
    }
    memcpy(out, g_reader.block.data() + g_reader.position, static_cast<size_t>(n));
    g_reader.position += n;
    g_reader.available -= n;
    return n;
}

// The columns of a field, copied and NUL-ended; empty when they lie past the record's end.
std::string columns(const char *record, int column, int width) {
    size_t length = strlen(record);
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

void ground(const double *t, double x, double y, double *gx, double *gy) {
    *gx = t[0] * x + t[1] * y + t[2];
    *gy = t[0] * y - t[1] * x + t[3];
}

} // namespace

namespace kestrum::vector {

bool dlg_int(const char *record, int column, int width, int32_t *value) {
    std::string f = columns(record, column, width);
    if (blank(f))
        return false;
    char *end;
    errno = 0;
    long v = strtol(f.c_str(), &end, 10);
    if (end == f.c_str())
        return false;
    *value = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
    return true;
}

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

using kestrum::vector::dlg_int;
using kestrum::vector::dlg_real;

extern "C" {

int haveSTD = 0;

int dlg_fileread(int fd, char *buffer, int size) {
    for (;;) {
        ssize_t n;
        do
            n = read(fd, buffer, static_cast<size_t>(size));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return -1;
        if (n >= 3 &&
            (!memcmp(buffer, "VOL", 3) || !memcmp(buffer, "EOF", 3) || !memcmp(buffer, "HDR", 3))) {
            std::string label(buffer, static_cast<size_t>(std::min<ssize_t>(n, 30)));
            kestrum::vector::dlg_verbose("Skipping Tape HEADER file <%30.30s>\n", label.c_str());
            continue;
        }
        return static_cast<int>(n);
    }
}

char *dlg_gets(char *buffer, int length, int fd) {
    if (length <= 0) {
        g_reader.first = true;
        if (!refill(fd))
            return nullptr;
        decide_layout();
        g_reader.first = false;
        buffer[0] = '\0';
        return buffer;
    }
    if (g_reader.first || g_reader.available == 0) {
        bool first = g_reader.first;
        if (!refill(fd))
            return nullptr;
        if (first)
            decide_layout();
        g_reader.first = false;
    }
    bool ended = false;
    int got = take(buffer, length, ended);
    while (!ended) {
        if (!refill(fd))
            break; // the end of the data ends the record
        got += take(buffer + got, length - got, ended);
    }
    buffer[got] = '\0';
    return buffer;
}

int read_int(int fd, int count, int32_t *values, int length) {
    std::vector<char> record(static_cast<size_t>(length) + 1);
    int done = 0;
    while (done < count) {
        if (!dlg_gets(record.data(), length, fd))
            return count - done;
        int want = std::min(12, count - done), found = 0;
        for (int i = 0; i < want && dlg_int(record.data(), 6 * i, 6, &values[done]); ++i) {
            ++done;
            ++found;
        }
        if (found < want)
            return count - done;
    }
    return 0;
}

int read_doubles(int fd, int count, double *values, const DlgInfo *state, int length) {
    std::vector<char> record(static_cast<size_t>(length) + 1);
    double t[4] = {state->A1, state->A2, state->A3, state->A4};
    int done = 0;
    while (done < count) {
        if (!dlg_gets(record.data(), length, fd))
            return count - done;
        int want = std::min(6, count - done), found = 0;
        for (int i = 0; i < want && dlg_real(record.data(), 12 * i, 12, &values[done]); ++i) {
            ++done;
            ++found;
            if (done % 2 == 0)
                ground(t, values[done - 2], values[done - 1], &values[done - 2], &values[done - 1]);
        }
        if (found < want)
            return count - done;
    }
    return 0;
}

int read_std_int(int fd, int count, double *points, const DlgInfo *state) {
    std::vector<char> record(145);
    int done = 0;
    int32_t pending = 0;
    while (done < count) {
        if (!dlg_gets(record.data(), 144, fd))
            return count - done;
        int want = std::min(24, count - done), found = 0;
        int32_t v;
        for (int i = 0; i < want && dlg_int(record.data(), 6 * i, 6, &v); ++i) {
            if (done % 2 == 0) {
                pending = v;
            } else {
                convert_xy_to_en(state->std_transform, pending, v, &points[done - 1],
                                 &points[done]);
            }
            ++done;
            ++found;
        }
        if (found < want)
            return count - done;
    }
    return 0;
}

} // extern "C"
