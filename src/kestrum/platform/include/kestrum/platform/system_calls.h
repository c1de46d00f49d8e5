#pragma once
// The operating-system calls of the file helpers (replacing a file, reading a whole file) and of
// the raster line reader's read-ahead, made through one table of entries. A test replaces one
// entry to make that step fail as a full disk, a failed rename or a file that shrinks would, or to
// see what is asked of the system, and restores the table afterwards; nothing else ever changes
// it.

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace kestrum::sys {

struct Calls {
    int (*open)(const char *path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void *buffer, size_t size);
    ssize_t (*write)(int fd, const void *buffer, size_t size);
    ssize_t (*pwrite)(int fd, const void *buffer, size_t size, off_t offset);
    int (*fsync)(int fd);
    int (*fstat)(int fd, struct stat *st);
    int (*lstat)(const char *path, struct stat *st);
    ssize_t (*readlink)(const char *path, char *buffer, size_t size);
    int (*access)(const char *path, int mode);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
    // Puts a file's contents, and what reading them needs (its size), on the disk.
    int (*fdatasync)(int fd);
    // Tells the system which bytes of a file will be read soon (posix_fadvise).
    int (*fadvise)(int fd, off_t offset, off_t length, int advice);
    // Asks the system to begin writing a file's bytes to the disk (sync_file_range).
    int (*start_writeback)(int fd, off_t offset, off_t length, unsigned flags);
};

// The entries in force.
extern Calls calls;
// The operating system's own entries, for restoring the table.
const Calls &default_calls();

} // namespace kestrum::sys
