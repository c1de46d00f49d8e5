// Buffered PostScript output to several descriptors at once, the formatter with its percent rule,
// string escaping, the document head and tail, and the record's clean-up.

#include "kestrum/postscript/ps_writer.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/util/install_dirs.h"
#include "ps_lists.h"
#include "ps_unwind.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// Collects PostScript text in the record's buffer and sends it to the descriptors in ps->fds.
// KSMPSprintf adjusts the format, formats the text and hands it to KSMPSwrite, which buffers it
// and calls KSMPSflush when a piece no longer fits. A failed write is recorded and then either
// returned as a code or, with error_exit set, thrown as WriteAbort, so code that holds resources
// across a write must allow for both. The last bytes stay in the buffer until KSMPSflush is
// called.
constexpr size_t kMessageSize = 1024;

// The program's name for write errors: the first word of the command line without its folder,
// or the whole command line when it holds no blank.
std::string program_name() {
    std::string line;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[1024];
        ssize_t n = read(fd, buffer, sizeof buffer - 1);
        close(fd);
        // The arguments in this file are separated by null bytes, which become blanks here. A
        // failed read gives -1, so the loop does not run.
        for (ssize_t i = 0; i < n; ++i)
            line += buffer[i] == '\0' ? ' ' : buffer[i];
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
    }
    if (line.size() > kMessageSize - 1)
        line.resize(kMessageSize - 1);
    // The blanks at the end are gone by now, so a blank means there were arguments: "/bin/tool -x"
    // gives "tool", while "/bin/tool" alone is returned with its folder.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos)
        return line;
    std::string word = line.substr(0, blank);
    const size_t slash = word.find_last_of("/\\");
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

// Records error 5 for a failed write of `left` bytes to `fd` and leaves the generation.
int write_failed(psinfo *ps, int fd, const char *left, size_t left_count) {
    char message[kMessageSize];
    snprintf(message, sizeof message, "KSMPSwrite error(fd = %d):", fd);
    // The system error is added before program_name is called, since the open and read in there
    // can change errno.
    append_system_error(message, sizeof message);
    size_t len = strlen(message);
    const std::string name = program_name();
    const size_t name_len = std::min(name.size(), sizeof message - 1 - len);
    memcpy(message + len, name.data(), name_len);
    len += name_len;
    // At most 20 of the unsent bytes are quoted. They are copied by length because the data need
    // not end in a null byte.
    const size_t data_len = std::min({left_count, size_t{20}, sizeof message - 1 - len});
    memcpy(message + len, left, data_len);
    len += data_len;
    message[len] = '\0';
    // The error is recorded before the throw, so whoever catches WriteAbort finds it in place.
    kss_error::cannot_write_file(message);
    if (ps->error_exit)
        throw kestrum::postscript::WriteAbort{};
    return KSS_ERR_CANNOT_WRITE_FILE;
}

// Writes all bytes to one descriptor, carrying on after partial writes and repeating interrupted
// and would-block writes.
int write_all(psinfo *ps, int fd, const char *bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = kestrum::sys::calls.write(fd, bytes + done, count - done);
        if (n > 0) {
            // After a partial write the next one starts where it stopped: if 600 of 1000 bytes
            // were taken, 400 remain from offset 600.
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            // Waits up to 100 milliseconds for room and then tries again whatever poll reports;
            // the number of tries has no limit.
            poll(&p, 1, 100);
            continue;
        }
        // A write that returns 0 sets no errno, so one is supplied for the message.
        if (n == 0)
            errno = EIO;
        return write_failed(ps, fd, bytes + done, count - done);
    }
    return 0;
}

// Each descriptor gets the whole block before the next one is served. The first failure ends the
// loop, so descriptors after it do not receive this block.
int write_to_all(psinfo *ps, const char *bytes, size_t count) {
    for (int i = 0; i < ps->fd_count; ++i) {
        const int result = write_all(ps, ps->fds[i], bytes, count);
        if (result != 0)
            return result;
    }
    return 0;
}

bool is_conversion_start(char c) {
    // The test for the null character is needed because strchr also finds the terminator, and a
    // percent sign at the end of a format would then pass as a conversion. Flags are not in the
    // set, so "%-5d" is printed as plain text.
    return c != '\0' && strchr(".0123456789cdefgilnopsux", c) != nullptr;
}

// The format with every percent sign that does not begin a conversion doubled. A pair "%%" is
// taken as two such signs, so that it always prints as two percent signs.
void apply_percent_rule(const char *format, std::string &out) {
    out.clear();
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += "%%%%";
            // Steps over the second sign; otherwise the one in "%%d" would be taken as the start
            // of a conversion.
            ++p;
        } else if (is_conversion_start(p[1])) {
            out += '%';
        } else {
            out += "%%";
        }
    }
}

} // namespace

extern "C" {

// Returns 1 when an allocation fails and keeps those that succeeded for free_psinfo_data to
// release. The writing functions also work with null buffers.
int KSMPSalloc_buffers(psinfo *ps) {
    ps->format_buffer = static_cast<char *>(calloc(PS_FORMAT_SIZE, 1));
    ps->print_buffer = static_cast<char *>(calloc(PS_FORMAT_SIZE, 1));
    ps->out_buffer = static_cast<char *>(calloc(PS_OUT_SIZE, 1));
    ps->out_length = 0;
    return ps->format_buffer && ps->print_buffer && ps->out_buffer ? 0 : 1;
}

int KSMPSflush(psinfo *ps) {
    const size_t count = static_cast<size_t>(ps->out_length);
    if (count > 0) {
        const int result = write_to_all(ps, ps->out_buffer, count);
        if (result != 0)
            return result;
    }
    // The length drops to 0 only after the descriptors have taken the whole block.
    ps->out_length = 0;
    return 0;
}

int KSMPSwrite(psinfo *ps, const void *bytes, int count) {
    if (count <= 0)
        return 0;
    const char *data = static_cast<const char *>(bytes);
    // A piece that fills the buffer exactly is still stored.
    if (ps->out_buffer != nullptr && ps->out_length + count <= PS_OUT_SIZE) {
        memcpy(ps->out_buffer + ps->out_length, data, static_cast<size_t>(count));
        ps->out_length += count;
        return 0;
    }
    // Buffered bytes must go out first to keep the order of the output. The new piece is then
    // written directly, even if the emptied buffer could hold it.
    const int result = KSMPSflush(ps);
    if (result != 0)
        return result;
    return write_to_all(ps, data, static_cast<size_t>(count));
}

int KSMPSprintf(psinfo *ps, const char *format, ...) {
    // A format that fits is copied into the record's buffer, else into a string of its own.
    thread_local std::string rule;
    apply_percent_rule(format, rule);
    const char *fmt = rule.c_str();
    if (ps->format_buffer != nullptr && rule.size() < PS_FORMAT_SIZE) {
        memcpy(ps->format_buffer, rule.c_str(), rule.size() + 1);
        fmt = ps->format_buffer;
    }
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so a second pass needs this copy.
    va_copy(again, ap);
    char local[PS_FORMAT_SIZE];
    char *out = ps->print_buffer != nullptr ? ps->print_buffer : local;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = vsnprintf(out, PS_FORMAT_SIZE, fmt, ap);
    va_end(ap);
    std::string big;
    // vsnprintf returns the length it needed without the terminator, so a result equal to
    // PS_FORMAT_SIZE was already cut and is formatted again with one byte more than n.
    if (n >= PS_FORMAT_SIZE) {
        big.resize(static_cast<size_t>(n) + 1);
        vsnprintf(big.data(), big.size(), fmt, again);
        out = big.data();
    }
#pragma GCC diagnostic pop
    va_end(again);
    // Empty output and a formatting error both write nothing and return 0.
    if (n <= 0)
        return 0;
    return KSMPSwrite(ps, out, n);
}

// Writes the inside of a PostScript string; the caller supplies the outer parentheses. The text
// a(b)\c comes out as a\(b\)\\c.
int DumpOneStr(psinfo *ps, const char *text) {
    if (text == nullptr)
        return 0;
    for (const char *p = text; *p != '\0'; ++p) {
        char piece[2] = {'\\', *p};
        const bool escape = *p == '(' || *p == ')' || *p == '\\';
        const int result = escape ? KSMPSwrite(ps, piece, 2) : KSMPSwrite(ps, p, 1);
        if (result != 0)
            return result;
    }
    return 0;
}

// Writes the "%!" mark, which has to be the first bytes of the document, then the macro file, then
// the opening GS that PDumpEnd closes with GR.
int PDumpStart(psinfo *ps) {
    int result = KSMPSwrite(ps, "%!\n", 3);
    if (result != 0)
        return result;
    char path[KSM_INSTALL_PATH_SIZE + 1] = "";
    FILE *macros = nullptr;
    if (KSM_get_psmac_file_name(path) == 0)
        macros = fopen(path, "r");
    if (macros == nullptr)
        return kss_error::cannot_open_file(path);
    char piece[1024];
    while (fgets(piece, sizeof piece, macros) != nullptr) {
        // KSMPSwrite may throw WriteAbort, and the plain FILE pointer would then stay open, so it
        // is closed before the exception goes on.
        try {
            result = KSMPSwrite(ps, piece, static_cast<int>(strlen(piece)));
        } catch (...) {
            fclose(macros);
            throw;
        }
        if (result != 0)
            break;
    }
    fclose(macros);
    if (result != 0)
        return result;
    static const char start[] = "%% Start of PS generated from KSVEC file\nGS\n";
    return KSMPSwrite(ps, start, sizeof start - 1);
}

// This text may only reach the buffer, so KSMPSflush has to follow before the descriptors are
// closed.
int PDumpEnd(psinfo *ps) {
    static const char end[] = "%% End of Generated PS\nGR\nshowpage\n";
    return KSMPSwrite(ps, end, sizeof end - 1);
}

// Shifts by the origin, scales, then rotates. With origin (100,200), both scales 2 and a quarter
// turn (cosine 0, sine 1), the point (110,205) gives u = 20 and v = 10, and so the device position
// (-10,20).
void KSMPSdevice(const psinfo *ps, double x, double y, double *dx, double *dy) {
    const double u = (x - ps->origin_x) * ps->scale_x;
    const double v = (y - ps->origin_y) * ps->scale_y;
    if (ps->rotation != 0.0) {
        *dx = u * ps->cos_rotation - v * ps->sin_rotation;
        *dy = u * ps->sin_rotation + v * ps->cos_rotation;
    } else {
        *dx = u;
        *dy = v;
    }
}

// Frees what the record owns but not the record itself, and leaves ps->link and ps->algorithm
// alone. Bytes still in the output buffer are dropped, so flush first.
int free_psinfo_data(psinfo *ps) {
    if (ps == nullptr)
        return 0;
    safe_free(ps->alg_file);
    safe_free(ps->format_buffer);
    safe_free(ps->print_buffer);
    safe_free(ps->out_buffer);
    safe_free(ps->font_name);
    ps->alg_file = ps->format_buffer = ps->print_buffer = ps->out_buffer = ps->font_name = nullptr;
    ps->out_length = 0;
    kestrum::postscript::free_map_lists(ps);
    return 0;
}

} // extern "C"
