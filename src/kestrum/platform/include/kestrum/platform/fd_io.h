#pragma once
// Whole transfers on file descriptors. Header-only, so that the libraries loaded beside the
// core library (the tape-device library) can use it too.
//
// Each transfer retries interrupted calls and stops at the first failure or end of file; on
// failure errno is that of the failing call (an early end of file leaves errno unchanged).

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace kestrum::fdio {

// Repeats `step(done, left)`, one read or write of the `left` bytes that follow the first
// `done`, until all `size` bytes have gone through.
template <typename Step> bool transfer_full(size_t size, Step step) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = step(done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes; false on an error or an end of file before them.
inline bool read_full(int fd, void *data, size_t size) {
    auto *p = static_cast<char *>(data);
    return transfer_full(size, [&](size_t done, size_t left) { return read(fd, p + done, left); });
}

// Reads exactly `size` bytes from `offset` on, leaving the file position alone.
inline bool pread_full(int fd, void *data, size_t size, uint64_t offset) {
    auto *p = static_cast<char *>(data);
    return transfer_full(size, [&](size_t done, size_t left) {
        return pread(fd, p + done, left, static_cast<off_t>(offset + done));
    });
}

// Writes all `size` bytes from `offset` on, leaving the file position alone.
inline bool pwrite_full(int fd, const void *data, size_t size, uint64_t offset) {
    auto *p = static_cast<const char *>(data);
    return transfer_full(size, [&](size_t done, size_t left) {
        return pwrite(fd, p + done, left, static_cast<off_t>(offset + done));
    });
}

// Writes all `size` bytes.
inline bool write_full(int fd, const void *data, size_t size) {
    auto *p = static_cast<const char *>(data);
    return transfer_full(size, [&](size_t done, size_t left) { return write(fd, p + done, left); });
}

} // namespace kestrum::fdio
