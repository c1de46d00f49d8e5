// A full disk for a test that cannot mount one: preloaded (LD_PRELOAD) into the programs the test
// runs, it gives the files under one folder (KESTRUM_FULL_DISK, a path without links) only the
// room that a file (KESTRUM_FULL_DISK_ROOM) names: a decimal count of bytes, or -1 for room
// without end. Each byte written to a file under the folder takes room, whichever process writes
// it; a write that finds none fails with ENOSPC, and one that finds less than it asks for writes
// what fits, as on a file system that fills. Streams opened there for writing write through the
// same count, and so do space reserved ahead and writable shared mappings.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

// Whether the descriptor is a file under the folder.
static int on_full_disk(int fd) {
    const char *dir = getenv("KESTRUM_FULL_DISK");
    if (dir == NULL || *dir == '\0' || fd < 0)
        return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    size_t len = strlen(dir);
    while (len > 1 && dir[len - 1] == '/')
        --len;
    return strncmp(path, dir, len) == 0 && (path[len] == '/' || path[len] == '\0');
}

// Takes up to `want` bytes of room: what was granted (0 on a full disk). Without a room file the
// disk has room without end.
static size_t take_room(size_t want) {
    const char *file = getenv("KESTRUM_FULL_DISK_ROOM");
    if (file == NULL || want == 0)
        return want;
    const int fd = open(file, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return want;
    flock(fd, LOCK_EX);
    char text[32] = "";
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    text[got > 0 ? got : 0] = '\0';
    const long long room = strtoll(text, NULL, 10);
    size_t granted = want;
    if (room >= 0) {
        granted = (unsigned long long)room < want ? (size_t)room : want;
        const int len = snprintf(text, sizeof text, "%lld\n", room - (long long)granted);
        static ssize_t (*real_pwrite)(int, const void *, size_t, off_t);
        if (real_pwrite == NULL)
            real_pwrite = NEXT(pwrite);
        if (ftruncate(fd, 0) != 0 || real_pwrite(fd, text, (size_t)len, 0) != len)
            granted = want;
    }
    flock(fd, LOCK_UN);
    close(fd);
    return granted;
}

// The room a write of n bytes to fd may take: n where fd is not under the folder; -1 with errno
// ENOSPC when the disk is full.
static ssize_t room_for(int fd, size_t n) {
    if (n == 0 || !on_full_disk(fd))
        return (ssize_t)n;
    const size_t granted = take_room(n);
    if (granted == 0) {
        errno = ENOSPC;
        return -1;
    }
    return (ssize_t)granted;
}

ssize_t write(int fd, const void *buffer, size_t n) {
    static ssize_t (*real)(int, const void *, size_t);
    if (real == NULL)
        real = NEXT(write);
    const ssize_t room = room_for(fd, n);
    return room < 0 ? -1 : real(fd, buffer, (size_t)room);
}

ssize_t pwrite(int fd, const void *buffer, size_t n, off_t offset) {
    static ssize_t (*real)(int, const void *, size_t, off_t);
    if (real == NULL)
        real = NEXT(pwrite);
    const ssize_t room = room_for(fd, n);
    return room < 0 ? -1 : real(fd, buffer, (size_t)room, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t n, off_t offset) {
    return pwrite(fd, buffer, n, offset);
}

// A vector write goes to the disk whole or not at all.
static ssize_t vector_room(int fd, const struct iovec *v, int count) {
    size_t n = 0;
    for (int i = 0; i < count; ++i)
        n += v[i].iov_len;
    const ssize_t room = room_for(fd, n);
    if (room >= 0 && (size_t)room < n) {
        errno = ENOSPC;
        return -1;
    }
    return room;
}

ssize_t writev(int fd, const struct iovec *v, int count) {
    static ssize_t (*real)(int, const struct iovec *, int);
    if (real == NULL)
        real = NEXT(writev);
    return vector_room(fd, v, count) < 0 ? -1 : real(fd, v, count);
}

ssize_t pwritev(int fd, const struct iovec *v, int count, off_t offset) {
    static ssize_t (*real)(int, const struct iovec *, int, off_t);
    if (real == NULL)
        real = NEXT(pwritev);
    return vector_room(fd, v, count) < 0 ? -1 : real(fd, v, count, offset);
}

ssize_t pwritev64(int fd, const struct iovec *v, int count, off_t offset) {
    return pwritev(fd, v, count, offset);
}

// Space reserved ahead takes its room at once.
static int reserved(int fd, off_t length) {
    if (length <= 0 || !on_full_disk(fd))
        return 1;
    return take_room((size_t)length) == (size_t)length;
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    static int (*real)(int, int, off_t, off_t);
    if (real == NULL)
        real = NEXT(fallocate);
    if ((mode & FALLOC_FL_PUNCH_HOLE) == 0 && !reserved(fd, length)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
    return fallocate(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
    static int (*real)(int, off_t, off_t);
    if (real == NULL)
        real = NEXT(posix_fallocate);
    return reserved(fd, length) ? real(fd, offset, length) : ENOSPC;
}

int posix_fallocate64(int fd, off_t offset, off_t length) {
    return posix_fallocate(fd, offset, length);
}

ssize_t copy_file_range(int in, off_t *in_offset, int out, off_t *out_offset, size_t n,
                        unsigned flags) {
    static ssize_t (*real)(int, off_t *, int, off_t *, size_t, unsigned);
    if (real == NULL)
        real = NEXT(copy_file_range);
    const ssize_t room = room_for(out, n);
    return room < 0 ? -1 : real(in, in_offset, out, out_offset, (size_t)room, flags);
}

ssize_t sendfile(int out, int in, off_t *offset, size_t n) {
    static ssize_t (*real)(int, int, off_t *, size_t);
    if (real == NULL)
        real = NEXT(sendfile);
    const ssize_t room = room_for(out, n);
    return room < 0 ? -1 : real(out, in, offset, (size_t)room);
}

ssize_t sendfile64(int out, int in, off_t *offset, size_t n) {
    return sendfile(out, in, offset, n);
}

// A writable shared mapping of a file there takes its length, or is refused on a full disk (a
// real one would end the program at its first store instead).
void *mmap(void *at, size_t length, int protection, int flags, int fd, off_t offset) {
    static void *(*real)(void *, size_t, int, int, int, off_t);
    if (real == NULL)
        real = NEXT(mmap);
    if ((protection & PROT_WRITE) && (flags & MAP_SHARED) && !reserved(fd, (off_t)length)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real(at, length, protection, flags, fd, offset);
}

void *mmap64(void *at, size_t length, int protection, int flags, int fd, off_t offset) {
    return mmap(at, length, protection, flags, fd, offset);
}

// Streams: the C library writes a stream's buffer with calls of its own that no preloaded
// library sees, so a stream opened for writing under the folder is one whose functions are
// these, on a descriptor of its own; fileno gives that descriptor.
static ssize_t stream_read(void *cookie, char *buffer, size_t n) {
    return read((int)(intptr_t)cookie, buffer, n);
}

static ssize_t stream_write(void *cookie, const char *buffer, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write((int)(intptr_t)cookie, buffer + done, n - done);
        if (w < 0)
            return done > 0 ? (ssize_t)done : -1;
        done += (size_t)w;
    }
    return (ssize_t)done;
}

static int stream_seek(void *cookie, off64_t *offset, int whence) {
    const off_t at = lseek((int)(intptr_t)cookie, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

static int stream_close(void *cookie) {
    return close((int)(intptr_t)cookie);
}

// A stream on fd whose writes take room; null when fd is not under the folder or the stream
// cannot be made.
static FILE *counted_stream(int fd, const char *mode) {
    if (strpbrk(mode, "wa+") == NULL || !on_full_disk(fd))
        return NULL;
    cookie_io_functions_t io = {stream_read, stream_write, stream_seek, stream_close};
    FILE *c = fopencookie((void *)(intptr_t)fd, mode, io);
    if (c != NULL)
        c->_fileno = fd;
    return c;
}

// The counted stream in place of a stream just opened by name.
static FILE *counted(FILE *f, const char *mode) {
    if (f == NULL)
        return f;
    const int fd = fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
    FILE *c = fd >= 0 ? counted_stream(fd, mode) : NULL;
    if (c == NULL) {
        if (fd >= 0)
            close(fd);
        return f;
    }
    fclose(f);
    return c;
}

FILE *fopen(const char *path, const char *mode) {
    static FILE *(*real)(const char *, const char *);
    if (real == NULL)
        real = NEXT(fopen);
    return counted(real(path, mode), mode);
}

FILE *fopen64(const char *path, const char *mode) {
    static FILE *(*real)(const char *, const char *);
    if (real == NULL)
        real = NEXT(fopen64);
    return counted(real(path, mode), mode);
}

FILE *fdopen(int fd, const char *mode) {
    static FILE *(*real)(int, const char *);
    if (real == NULL)
        real = NEXT(fdopen);
    FILE *c = counted_stream(fd, mode);
    return c != NULL ? c : real(fd, mode);
}
