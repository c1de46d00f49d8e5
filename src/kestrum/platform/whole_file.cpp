// Reading a file whole.

#include "kestrum/platform/whole_file.h"

#include "kestrum/platform/system_calls.h"

#include <cerrno>
#include <fcntl.h>

namespace kestrum {

bool read_whole_file(const char *path, std::string &text, size_t limit) {
    using sys::calls;
    text.clear();
    int fd = path ? calls.open(path, O_RDONLY | O_CLOEXEC, 0) : -1;
    if (fd < 0)
        return false;
    int error = 0;
    struct stat st;
    if (calls.fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        error = EFBIG;
    } else {
        const auto size = static_cast<size_t>(st.st_size);
        text.resize(size);
        size_t done = 0;
        // One byte more than the size is asked for, so that a file that grew is noticed too.
        char extra;
        for (;;) {
            char *into = done < size ? &text[done] : &extra;
            ssize_t n = calls.read(fd, into, done < size ? size - done : 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0 || done >= size) {
                if (n != 0 || done != size)
                    error = EIO; // the file changed size while it was read
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    calls.close(fd);
    if (error != 0) {
        text.clear();
        errno = error;
        return false;
    }
    return true;
}

} // namespace kestrum
