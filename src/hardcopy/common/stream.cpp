#include "hc/stream.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

namespace kestrum::hc {

void say(const Io &io, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(io.err, format, args);
    va_end(args);
    fflush(io.err);
}

bool read_exact(int fd, void *buffer, size_t bytes) {
    auto *p = static_cast<char *>(buffer);
    while (bytes > 0) {
        const ssize_t n = read(fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

bool read_header(const Io &io, Header &header) {
    unsigned char bytes[8];
    if (!read_exact(io.in, bytes, sizeof bytes))
        return false;
    memcpy(&header.width, bytes, 4);
    memcpy(&header.height, bytes + 4, 4);
    return true;
}

int start_stream(const Io &io, Header &header, int64_t max_width, int64_t max_height,
                 HeaderText header_text, SizeText size_text) {
    if (!read_header(io, header)) {
        switch (header_text) {
        case HeaderText::Unable:
            say(io, "%s: Unable to header info.\n", io.name);
            break;
        case HeaderText::UnableRead:
            say(io, "%s: Unable to read header info.\n", io.name);
            break;
        case HeaderText::FromKsmhe:
            say(io, "%s: Unable to read header info from ksmhe\n", io.name);
            break;
        case HeaderText::ErrorFrom:
            say(io, "%s: ERROR: Unable to read header info from ksmhe\n", io.name);
            break;
        }
        return kShortHeader;
    }
    if (header.width >= 1 && header.width <= max_width && header.height >= 1 &&
        header.height <= max_height)
        return kOk;
    switch (size_text) {
    case SizeText::Plain:
        say(io, "%s: Bad width or height info.\n", io.name);
        break;
    case SizeText::Values:
        say(io, "%s: Bad width (%d) or height (%d) info.\n", io.name, header.width, header.height);
        break;
    case SizeText::Or:
        say(io, "%s: Bad width or height info (%d or %d).\n", io.name, header.width, header.height);
        break;
    case SizeText::ErrorValues:
        say(io, "%s: ERROR: Bad width (%d) or height (%d) info.\n", io.name, header.width,
            header.height);
        break;
    }
    return kBadSize;
}

LineReader::LineReader(const Io &io, const Header &header)
    : io_(io), line_(static_cast<size_t>(header.width)), height_(header.height) {}

bool LineReader::next() {
    ++index_;
    if (read_exact(io_.in, line_.data(), line_.size() * 4))
        return true;
    say(io_, "%s: Unable to read scan line #%d.\n", io_.name, index_);
    return false;
}

int64_t LineReader::bytes_read() const {
    return static_cast<int64_t>(index_ + 1) * static_cast<int64_t>(line_.size()) * 4;
}

bool write_bytes(const Io &io, int fd, const void *data, size_t bytes) {
    const auto *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = write(fd, p + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            say(io, "%s: Tried to write %zu bytes, return=%zd\n", io.name, bytes,
                n < 0 ? n : static_cast<ssize_t>(done));
            if (done == 0)
                say(io, "Write error: %s\n", strerror(n < 0 ? error : ENOSPC));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace kestrum::hc
