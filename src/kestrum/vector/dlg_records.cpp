// DLG input cut into records, from disk files or tapes, in blocks of 1 MB, and the numeric
// continuation records of nodes, areas and lines. A record may run on from one block into the
// next; a record longer than a block is refused.

#include "dlg_fields.h"
#include "kestrum/vector/dlg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBlockSize = 1048576;

// The reader of one input at a time: the block, the position in it, the bytes still available,
// the first-read flag and the bytes still missing from a record split across two blocks. The
// block is allocated at the first read, not when a program that never reads DLG starts.
struct BlockReader {
    std::vector<char> block;
    int position = 0;
    int available = 0;
    bool first = true;
    int missing = 0;
};
BlockReader g_reader;

// Refills the block: false at the end of the data or on a read error (reported).
bool refill(int fd) {
    if (g_reader.block.empty())
        g_reader.block.resize(kBlockSize);
    const int n = dlg_fileread(fd, g_reader.block.data(), kBlockSize);
    g_reader.position = 0;
    g_reader.available = n > 0 ? n : 0;
    if (n < 0) {
        kestrum::vector::dlg_error("ERROR! Read length=%d %s\n", -1, "- probably end-of-tape");
        return false;
    }
    return n > 0;
}

void decide_layout() {
    const char *b = g_reader.block.data();
    const int n = g_reader.available;
    haveSTD = 0;
    if (n > 41) {
        const std::string head(b + 41, static_cast<size_t>(std::min(n - 41, 16)));
        int first = 0, second = 0;
        const int found = sscanf(head.c_str(), "%4d,%5d", &first, &second);
        if ((found >= 1 && first > 1700 && first < 3000) ||
            (found == 2 && second > 1700 && second < 3000)) {
            haveSTD = 1;
            return;
        }
    }
    if (memchr(b, '\n', static_cast<size_t>(std::min(n, 81))))
        haveSTD = 2;
}

// In layout 2 the record ends at a line feed found among the first 81 available bytes within
// fewer than 80 bytes and before the requested length (the line feed belongs to the record).
int record_length(int length) {
    if (haveSTD != 2)
        return length;
    const char *p = g_reader.block.data() + g_reader.position;
    const int scan = std::min(81, g_reader.available);
    const void *lf = memchr(p, '\n', static_cast<size_t>(scan));
    if (!lf)
        return length;
    const int count = static_cast<int>(static_cast<const char *>(lf) - p);
    return count < 80 && count < length ? count + 1 : length;
}

// The 12-character fields of a record of reals, at most six, each NUL-ended; their number. The
// record's line end ends its fields: a field cut short there counts only when it holds more than
// blanks (a line written without its trailing blanks), never as an empty value.
int dlg_split_reals(const char *record, char fields[6][13]) {
    size_t length = strcspn(record, "\r\n");
    int n = 0;
    for (; n < 6; ++n) {
        const size_t start = static_cast<size_t>(n) * 12;
        if (start >= length)
            break;
        const size_t width = std::min<size_t>(12, length - start);
        memcpy(fields[n], record + start, width);
        fields[n][width] = '\0';
        if (width < 12 && strspn(fields[n], " ") == width)
            break;
    }
    return n;
}

void copy_out(char *out, int n) {
    memcpy(out, g_reader.block.data() + g_reader.position, static_cast<size_t>(n));
    g_reader.position += n;
    g_reader.available -= n;
}

} // namespace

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
        // Tape label blocks before the data.
        if (n >= 3 &&
            (!memcmp(buffer, "VOL", 3) || !memcmp(buffer, "EOF", 3) || !memcmp(buffer, "HDR", 3))) {
            const std::string label(buffer, static_cast<size_t>(std::min<ssize_t>(n, 30)));
            kestrum::vector::dlg_verbose("Skipping Tape HEADER file <%30.30s>\n", label.c_str());
            continue;
        }
        return static_cast<int>(n);
    }
}

int contains_line_feeds(const char *text) {
    for (int i = 0; text && i < 81 && text[i]; ++i)
        if (text[i] == '\n')
            return 1;
    return 0;
}

char *dlg_gets(char *buffer, int length, int fd) {
    if (length <= 0) {
        // A new input: nothing of the last one, not even half a record, is kept.
        g_reader.first = true;
        g_reader.available = g_reader.position = g_reader.missing = 0;
        if (!refill(fd))
            return nullptr;
        decide_layout();
        g_reader.first = false;
        buffer[0] = '\0';
        return buffer;
    }
    if (length > kBlockSize) {
        kestrum::vector::dlg_error("ERROR! Record length %d is longer than the %d byte block\n",
                                   length, kBlockSize);
        return nullptr;
    }
    if (g_reader.first || g_reader.available == 0) {
        const bool first = g_reader.first;
        if (!refill(fd))
            return nullptr;
        if (first)
            decide_layout();
        g_reader.first = false;
    }
    const int want = record_length(length);
    if (g_reader.available >= want) {
        copy_out(buffer, want);
        buffer[want] = '\0';
        return buffer;
    }
    // The record runs on into the next block.
    int got = g_reader.available;
    copy_out(buffer, got);
    g_reader.missing = want - got;
    if (refill(fd)) {
        int rest = std::min(g_reader.missing, g_reader.available);
        if (haveSTD == 2) {
            const void *lf = memchr(g_reader.block.data(), '\n', static_cast<size_t>(rest));
            if (lf)
                rest = static_cast<int>(static_cast<const char *>(lf) - g_reader.block.data()) + 1;
        }
        copy_out(buffer + got, rest);
        got += rest;
    }
    // At the end of the data the part that was there is the record.
    g_reader.missing = 0;
    buffer[got] = '\0';
    return buffer;
}

int read_int(int fd, int count, int32_t *values, int length) {
    std::vector<char> record(static_cast<size_t>(length) + 1);
    int done = 0;
    while (done < count) {
        if (!dlg_gets(record.data(), length, fd))
            return count - done;
        int v[12];
        const int found =
            sscanf(record.data(), "%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d", &v[0], &v[1], &v[2],
                   &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
        const int want = std::min(12, count - done);
        const int take = std::max(0, std::min(found, want));
        for (int i = 0; i < take; ++i)
            values[done++] = v[i];
        if (take < want)
            return count - done;
    }
    return 0;
}

int read_doubles(int fd, int count, double *values, const DlgInfo *state, int length) {
    std::vector<char> record(static_cast<size_t>(length) + 1);
    int done = 0;
    while (done < count) {
        if (!dlg_gets(record.data(), length, fd))
            return count - done;
        char fields[6][13];
        const int found = dlg_split_reals(record.data(), fields);
        const int want = std::min(6, count - done);
        const int take = std::min(found, want);
        for (int i = 0; i < take; ++i) {
            values[done++] = strtod(fields[i], nullptr);
            if (done % 2 == 0) {
                const double x = values[done - 2], y = values[done - 1];
                values[done - 2] = x * state->A1 + y * state->A2 + state->A3;
                values[done - 1] = y * state->A1 - x * state->A2 + state->A4;
            }
        }
        if (take < want)
            return count - done;
    }
    return 0;
}

int read_std_int(int fd, int count, double *points, const DlgInfo *state) {
    char record[145];
    int done = 0;
    double pending = 0;
    while (done < count) {
        if (!dlg_gets(record, 144, fd))
            return count - done;
        int v[24];
        const int found = sscanf(record,
                                 "%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d"
                                 "%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d%6d",
                                 &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                 &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16],
                                 &v[17], &v[18], &v[19], &v[20], &v[21], &v[22], &v[23]);
        const int want = std::min(24, count - done);
        const int take = std::max(0, std::min(found, want));
        for (int i = 0; i < take; ++i, ++done) {
            if (done % 2 == 0)
                pending = v[i];
            else
                convert_xy_to_en(state->std_transform, pending, v[i], &points[done - 1],
                                 &points[done]);
        }
        if (take < want)
            return count - done;
    }
    return 0;
}

int _put_dtype(char *text, double value, int width, int precision) {
    if (value == 0) {
        sprintf(text, "%6.1lf", value);
        return 0;
    }
    char format[32];
    snprintf(format, sizeof format, "%%%d.%dle", width, precision);
    sprintf(text, format, value);
    if (char *e = strchr(text, 'e'))
        *e = 'D';
    return 0;
}

} // extern "C"
