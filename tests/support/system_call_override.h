#pragma once
// Replaces entries of the library's system-call table for one scope, so that a test can make one
// step of a file operation fail; the whole table is restored at the end of the scope.

#include "kestrum/platform/system_calls.h"

#include <cerrno>
#include <sys/types.h>

namespace kestrum_test {

class SystemCallOverride {
  public:
    SystemCallOverride() : saved_(kestrum::sys::calls) {}
    ~SystemCallOverride() { kestrum::sys::calls = saved_; }
    SystemCallOverride(const SystemCallOverride &) = delete;
    SystemCallOverride &operator=(const SystemCallOverride &) = delete;
    kestrum::sys::Calls &calls() { return kestrum::sys::calls; }

  private:
    kestrum::sys::Calls saved_;
};

// Entries that fail as a full disk or a refused operation would.
inline int fail_open(const char *, int, mode_t) {
    errno = EACCES;
    return -1;
}
inline ssize_t fail_write(int, const void *, size_t) {
    errno = ENOSPC;
    return -1;
}
inline ssize_t fail_pwrite(int, const void *, size_t, off_t) {
    errno = ENOSPC;
    return -1;
}
inline int fail_fd(int) {
    errno = EIO;
    return -1;
}
inline int fail_fchmod(int, mode_t) {
    errno = EPERM;
    return -1;
}
inline int fail_rename(const char *, const char *) {
    errno = EXDEV;
    return -1;
}

} // namespace kestrum_test
