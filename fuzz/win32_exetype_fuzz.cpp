// Program images from outside: the subsystem check reads a file named by the caller.
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/fd_io.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (!kestrum::fdio::write_full(fd, data, size)) {
        close(fd);
        return 0;
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    KSS_error.code = 0;
    int type = win32_exetype(path);
    bool known = type == 1 || type == 2 || type == 3 || type == 5 || type == 7;
    // A result is either a known subsystem with no error, or 0 with a recorded error.
    if (type != 0 && (!known || KSS_error.code != 0))
        abort();
    if (type == 0 && KSS_error.code == 0)
        abort();
    close(fd);
    return 0;
}
