#pragma once
// The framing of child-process channel messages: a 4-byte big-endian length, then the payload.
// The reader keeps the bytes of one descriptor in its own buffer, reads with large non-blocking
// reads and cuts whole messages from it, so a tick never waits for a payload that is still on
// its way and a payload split across writes is no failure. No toolkit here.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ksmguig {

// Writers send at most 10,240 bytes; a length above this is no message of ours (a child
// printing plain text, say) and fails the channel without allocating anything for it.
inline constexpr std::uint32_t kVcommMaxMessage = 1u << 20;

// The length v as bytes v >> 24, v >> 16, v >> 8, v (negated first for the second kind).
void vcomm_encode_length(std::int32_t length, unsigned char out[4], bool second_kind = false);
// The length a header gives (its magnitude when negative, with *second_kind set).
std::uint32_t vcomm_decode_length(const unsigned char in[4], bool *second_kind = nullptr);

class VcommReader {
  public:
    enum class Status {
        Open,  // nothing more to read now
        More,  // more may be waiting: the call stopped after a large amount
        Ended, // the writer has closed the pipe (what was whole has been delivered)
        Failed // a read error or a length that is no message of ours
    };

    // Reads what the (non-blocking) descriptor holds now and delivers every whole message as
    // deliver(data, length), data NUL-terminated one byte past its length.
    template <class F> Status drain(int fd, F &&deliver) {
        // A child that writes faster than the reader keeps up leaves the rest for the next call,
        // so that the GUI thread is never held for long.
        for (std::size_t total = 0; total < kDrainLimit;) {
            long n = read_some(fd);
            if (n < 0)
                return n == kWouldBlock ? Status::Open : Status::Failed;
            if (!cut(deliver))
                return Status::Failed;
            if (n == 0)
                return Status::Ended;
            total += std::size_t(n);
        }
        return Status::More;
    }

    // Appends bytes and delivers the whole messages among them; false on a bad length.
    template <class F> bool feed(const void *data, std::size_t size, F &&deliver) {
        append(data, size);
        return cut(deliver);
    }

    // Bytes held that do not make a whole message yet.
    std::size_t pending() const { return end_ - start_; }

  private:
    static constexpr long kWouldBlock = -2;
    static constexpr std::size_t kDrainLimit = 8u << 20;
    // One read into the buffer: the byte count, 0 at the end, kWouldBlock or -1.
    long read_some(int fd);
    void append(const void *data, std::size_t size);
    void reserve_tail(std::size_t bytes);

    template <class F> bool cut(F &deliver) {
        while (end_ - start_ >= 4) {
            auto *head = reinterpret_cast<unsigned char *>(buf_.data() + start_);
            std::uint32_t len = vcomm_decode_length(head);
            if (len > kVcommMaxMessage)
                return false;
            if (end_ - start_ < 4 + std::size_t(len)) {
                reserve_tail(4 + std::size_t(len) - (end_ - start_));
                break;
            }
            char *payload = buf_.data() + start_ + 4;
            // The byte after the payload (the next header's, or spare room) holds a NUL during
            // the call, so that handlers may read the payload as a text.
            char saved = payload[len];
            payload[len] = '\0';
            start_ += 4 + len;
            deliver(payload, int(len));
            payload[len] = saved;
        }
        if (start_ == end_)
            start_ = end_ = 0;
        return true;
    }

    std::vector<char> buf_; // always one byte longer than end_ needs
    std::size_t start_ = 0, end_ = 0;
};

} // namespace ksmguig
