// Channel message framing and the buffered reader.
#include "vcomm_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ksmguig {

namespace {
// Each read asks for at least this much room: a burst of progress lines arrives in few reads.
constexpr std::size_t kReadChunk = 64 * 1024;
} // namespace

void vcomm_encode_length(std::int32_t length, unsigned char out[4], bool second_kind) {
    std::uint32_t v = std::uint32_t(length);
    if (second_kind)
        v = 0u - v;
    out[0] = static_cast<unsigned char>(v >> 24);
    out[1] = static_cast<unsigned char>(v >> 16);
    out[2] = static_cast<unsigned char>(v >> 8);
    out[3] = static_cast<unsigned char>(v);
}

std::uint32_t vcomm_decode_length(const unsigned char in[4], bool *second_kind) {
    std::uint32_t v = (std::uint32_t(in[0]) << 24) | (std::uint32_t(in[1]) << 16) |
                      (std::uint32_t(in[2]) << 8) | std::uint32_t(in[3]);
    bool negative = (v & 0x80000000u) != 0;
    if (second_kind)
        *second_kind = negative;
    // The magnitude of a negative value (0x80000000 stays as it is: far above any message).
    return negative ? 0u - v : v;
}

void VcommReader::reserve_tail(std::size_t bytes) {
    if (start_ > 0 && (start_ >= buf_.size() / 2 || end_ + bytes + 1 > buf_.size())) {
        std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (end_ + bytes + 1 > buf_.size())
        buf_.resize(std::max(end_ + bytes + 1, buf_.size() * 2));
}

void VcommReader::append(const void *data, std::size_t size) {
    reserve_tail(size);
    std::memcpy(buf_.data() + end_, data, size);
    end_ += size;
}

long VcommReader::read_some(int fd) {
    reserve_tail(kReadChunk);
    for (;;) {
        ssize_t n = ::read(fd, buf_.data() + end_, buf_.size() - 1 - end_);
        if (n > 0) {
            end_ += std::size_t(n);
            return long(n);
        }
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
    }
}

} // namespace ksmguig
