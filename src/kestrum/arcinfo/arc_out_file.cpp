// Buffered output files of the coverage save, through the core's system-call table (so that a
// test can make a write fail as a full disk would).
#include "arc_out_file.h"

#include "kestrum/platform/system_calls.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace arcinfo {

namespace {
// Collects small writes in memory and passes them to the descriptor in blocks. A failed write
// clears ok_, after which write, flush and seek refuse until create is called again, so a caller
// may test late. position_ counts the bytes still in the buffer. Callers need close() to learn
// whether the last bytes were written, since the destructor closes without flushing.
constexpr size_t kBuffer = 1 << 16;

bool arc_out_file_write_all(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        // A write may take fewer bytes than asked; the loop sends the rest.
        ssize_t w = kestrum::sys::calls.write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
} // namespace

OutFile::~OutFile() {
    if (fd_ >= 0)
        kestrum::sys::calls.close(fd_);
}

bool OutFile::create(const std::string &path, bool replace) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    fd_ = kestrum::sys::calls.open(path.c_str(), flags, 0664);
    position_ = 0;
    ok_ = fd_ >= 0;
    buffer_.reserve(kBuffer);
    return ok_;
}

bool OutFile::write(const void *data, size_t size) {
    if (!ok_)
        return false;
    const auto *p = static_cast<const uint8_t *>(data);
    // Flushing first keeps the bytes in order when a large block then bypasses the buffer.
    if (buffer_.size() + size > kBuffer && !flush())
        return false;
    if (size >= kBuffer) {
        ok_ = arc_out_file_write_all(fd_, p, size);
    } else {
        buffer_.insert(buffer_.end(), p, p + size);
    }
    if (ok_)
        position_ += static_cast<int64_t>(size);
    return ok_;
}

bool OutFile::flush() {
    if (!ok_)
        return false;
    if (!buffer_.empty()) {
        ok_ = arc_out_file_write_all(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    return ok_;
}

bool OutFile::seek(int64_t position) {
    // Buffered bytes belong at the old offset, so they go out before the move.
    if (!flush())
        return false;
    ok_ = lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
    if (ok_)
        position_ = position;
    return ok_;
}

void OutFile::sync_position() {
    const off_t p = lseek(fd_, 0, SEEK_CUR);
    if (p < 0)
        ok_ = false;
    else
        position_ = p;
}

bool OutFile::close() {
    // The descriptor is closed even when the flush fails.
    const bool flushed = flush();
    const bool closed = fd_ >= 0 && kestrum::sys::calls.close(fd_) == 0;
    fd_ = -1;
    ok_ = false;
    return flushed && closed;
}

} // namespace arcinfo
