// The table of operating-system calls behind the file helpers.

#include "kestrum/platform/system_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kestrum::sys {
namespace {

// open is variadic in the C library; the table's entry always passes the mode.
int open_file(const char *path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

constexpr Calls system_entries = {
    open_file, ::close,  ::read,      ::write,         ::pwrite,          ::fsync,
    ::fstat,   ::lstat,  ::readlink,  ::access,        ::fchmod,          ::fchown,
    ::rename,  ::unlink, ::fdatasync, ::posix_fadvise, ::sync_file_range,
};

} // namespace

Calls calls = system_entries;

const Calls &default_calls() {
    return system_entries;
}

} // namespace kestrum::sys
