#include "hc_cat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kestrum::hc {

namespace {

// Copies fd to the output: false after the message of a read or write that failed.
bool pass_on(const Io &io, int fd, const char *name, std::vector<char> &buffer) {
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            say(io, "%s: %s: %s\n", io.name, name, strerror(errno));
            return false;
        }
        if (n == 0)
            return true;
        if (!write_out(io, buffer.data(), static_cast<size_t>(n)))
            return false;
    }
}

} // namespace

int hc_cat_main(int argc, char **argv, const Io &io) {
    std::vector<char> buffer(size_t{1} << 16);
    if (argc < 2)
        return pass_on(io, io.in, "-", buffer) ? 0 : 1;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-") == 0) {
            if (!pass_on(io, io.in, "-", buffer))
                return 1;
            continue;
        }
        const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            say(io, "%s: %s: %s\n", io.name, argv[i], strerror(errno));
            status = 1;
            continue;
        }
        const bool ok = pass_on(io, fd, argv[i], buffer);
        close(fd);
        if (!ok)
            return 1;
    }
    return status;
}

} // namespace kestrum::hc
