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
    const auto *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd_, p + done, size - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            say(io_, "%s: Tried to write %zu bytes, return=%zd\n", io_.name, size,
                n < 0 ? n : static_cast<ssize_t>(done));
            if (done == 0)
                say(io_, "Write error: %s\n", strerror(error));
            say(io_, "  Probably ran out of disk space for file: \n");
            say(io_, "     %s. Total file size needed is %lld\n", path_.c_str(),
                static_cast<long long>(total));
            say(io_, "  Try setting environment variable KSMTMP & try again.\n");
            return false;
        }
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
