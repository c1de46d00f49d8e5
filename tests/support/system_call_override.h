#pragma once
// Replaces entries of the library's system-call table for one scope, so that a test can make one
// step of a file operation fail; the whole table is restored at the end of the scope.

#include "kestrum/platform/system_calls.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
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

// For one scope, the calls of the table that an I/O error or a full disk can fail (open, write,
// pwrite, fsync, fdatasync, close, rename) on files under `folder` (by their names, or by the
// descriptors opened under it) are counted from 1, and the `nth` of them fails once with
// `error`; 0 counts only. With a full disk, every write, pwrite, fsync and fdatasync from the
// `nth` call on fails with ENOSPC, and the other calls go on working, as on a disk that has
// filled up. Calls on other files are left alone.
class InjectedFailure {
  public:
    InjectedFailure(const std::string &folder, int nth, int error, bool full_disk = false) {
        folder_ = folder;
        failed_ = nullptr;
        calls_ = 0;
        nth_ = nth;
        error_ = error;
        full_ = full_disk;
        auto &c = override_.calls();
        c.open = [](const char *path, int flags, mode_t mode) {
            if (!under(path))
                return kestrum::sys::default_calls().open(path, flags, mode);
            if (fails("open", false))
                return -1;
            const int fd = kestrum::sys::default_calls().open(path, flags, mode);
            if (fd >= 0) {
                std::lock_guard<std::mutex> hold(lock_);
                fds_.insert(fd);
            }
            return fd;
        };
        c.write = [](int fd, const void *data, size_t size) -> ssize_t {
            return fails("write", fd, true) ? -1
                                            : kestrum::sys::default_calls().write(fd, data, size);
        };
        c.pwrite = [](int fd, const void *data, size_t size, off_t offset) -> ssize_t {
            return fails("pwrite", fd, true)
                       ? -1
                       : kestrum::sys::default_calls().pwrite(fd, data, size, offset);
        };
        c.fsync = [](int fd) {
            return fails("fsync", fd, true) ? -1 : kestrum::sys::default_calls().fsync(fd);
        };
        c.fdatasync = [](int fd) {
            return fails("fdatasync", fd, true) ? -1 : kestrum::sys::default_calls().fdatasync(fd);
        };
        c.close = [](int fd) {
            const bool failing = fails("close", fd, false);
            {
                std::lock_guard<std::mutex> hold(lock_);
                fds_.erase(fd);
            }
            // The descriptor goes even when the close fails, as after a real EIO.
            const int closed = kestrum::sys::default_calls().close(fd);
            return failing ? -1 : closed;
        };
        c.rename = [](const char *from, const char *to) {
            return (under(from) || under(to)) && fails("rename", false)
                       ? -1
                       : kestrum::sys::default_calls().rename(from, to);
        };
    }
    ~InjectedFailure() {
        std::lock_guard<std::mutex> hold(lock_);
        fds_.clear();
    }
    InjectedFailure(const InjectedFailure &) = delete;
    InjectedFailure &operator=(const InjectedFailure &) = delete;
    // The calls counted so far.
    static int calls() { return calls_; }
    // The name of the call made to fail ("write", "close"...), or null while none was.
    static const char *failed() { return failed_; }

  private:
    static bool under(const char *path) {
        return path && std::string(path).compare(0, folder_.size(), folder_) == 0;
    }
    static bool fails(const char *call, int fd, bool writes) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (fds_.count(fd) == 0)
                return false;
        }
        return fails(call, writes);
    }
    // Counts one call; true (errno set) when it is to fail. `writes` for a call a full disk fails.
    static bool fails(const char *call, bool writes) {
        const int n = ++calls_;
        if (nth_ <= 0 || (full_ ? !writes || n < nth_ : n != nth_))
            return false;
        if (!failed_)
            failed_ = call;
        errno = full_ ? ENOSPC : error_;
        return true;
    }
    SystemCallOverride override_;
    static inline std::string folder_;
    static inline std::mutex lock_;
    static inline std::set<int> fds_;
    static inline std::atomic<int> calls_{0};
    static inline int nth_ = 0;
    static inline int error_ = 0;
    static inline bool full_ = false;
    static inline const char *failed_ = nullptr;
};

} // namespace kestrum_test
