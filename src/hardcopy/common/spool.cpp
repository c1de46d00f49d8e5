#include "hc/spool.h"

#include "hc/output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace kestrum::hc {

SpoolFile::~SpoolFile() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(path_.c_str());
    }
}

bool SpoolFile::create(const std::string &dir, const char *prefix) {
    fd_ = make_temp_file(dir, prefix, path_);
    if (fd_ < 0) {
        say(io_, "%s: Could not open temp file '%s'\n", io_.name,
            (dir + "/" + prefix + "XXXXXX").c_str());
        return false;
    }
    return true;
}

bool SpoolFile::write_at(int64_t offset, const void *data, size_t size, int64_t total) {
    const auto failed = [&](size_t done, ssize_t n, int error) {
        say(io_, "%s: Tried to write %zu bytes, return=%zd\n", io_.name, size,
            n < 0 ? n : static_cast<ssize_t>(done));
        if (done == 0)
            say(io_, "Write error: %s\n", strerror(error));
        say(io_, "  Probably ran out of disk space for file: \n");
        say(io_, "     %s. Total file size needed is %lld\n", path_.c_str(),
            static_cast<long long>(total));
        say(io_, "  Try setting environment variable KSMTMP & try again.\n");
        return false;
    };
    // Before the first write, the empty file is sized to the whole print and back: a print of a
    // size no file here can have fails with nothing spooled, rather than after parts of it lie
    // far apart in a file that a failure would then copy out whole.
    if (!sized_) {
        sized_ = true;
        if (total > 0 && (ftruncate(fd_, static_cast<off_t>(total)) != 0 || ftruncate(fd_, 0) != 0))
            return failed(0, -1, errno);
    }
    const auto *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd_, p + done, size - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(done, n, n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SpoolFile::copy_out() {
    std::vector<char> block(64 * 1024);
    int64_t offset = 0;
    for (;;) {
        const ssize_t n = pread(fd_, block.data(), block.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!write_out(io_, block.data(), static_cast<size_t>(n)))
            return false;
        offset += n;
    }
}

} // namespace kestrum::hc
