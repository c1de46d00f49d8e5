/* The crash campaign's tool, loaded with LD_PRELOAD into any program: it counts the program's
 * input and output calls on files under one folder (opening, writing, synchronising, closing,
 * renaming, linking, removing, through the C library's descriptors and streams) and, at the
 * n-th, ends the process with SIGKILL or makes the call fail as a failing or full disk would.
 *
 *   KESTRUM_IO_CRASH_FOLDER   the folder (an absolute path without links); nothing else counts
 *   KESTRUM_IO_CRASH_COUNTER  a file holding the count, shared by the program's children
 *   KESTRUM_IO_CRASH_AT       the call to act at (none: only count)
 *   KESTRUM_IO_CRASH_ACTION   "kill", "EIO" or "ENOSPC"
 *   KESTRUM_IO_CRASH_LOG      where each call is noted ("N w|r CALL PATH"; w: a call that can
 *                             fail here, r: one that only a kill stops)
 *
 * A failure is made only at calls that change something (a read-only open, a removal and the
 * closing of a file opened for reading only pass); a kill at any. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

/* Stands in front of the C library's file calls and, for those that touch the folder, takes a
   number from a counter, logs the call and then kills the process, fails the call or lets it
   through. Calls by path are matched by the text of the absolute path; calls by descriptor or
   stream use a table that the opening calls fill and the closing calls clear. Settings are read
   from the environment at the first call that needs them. The tool's own file work goes through
   the real functions, so it is neither counted nor logged. */
#define MAX_FDS 65536

/* Held without trailing slashes, with its length in folder_size, for the prefix test in under_at. */
static char folder[PATH_MAX];
static size_t folder_size;
static int active = -1; /* -1: not yet set up */
/* Numbers start at 1, so 0 never matches and the run only counts. */
static long act_at;
static int act_error; /* 0: kill */
static int log_fd = -1;
/* The count inside the mapped counter file; while it is null, own_count numbers this process's
   calls alone. */
static long *shared_count;
static long own_count;
/* 1: a descriptor of a file under the folder, 2: one that writes */
static unsigned char tracked[MAX_FDS];

/* Makes a pointer and a getter that looks the function up at first use. RTLD_NEXT skips this
   library's own definition, without which a wrapper would call itself for ever. */
#define DECLARE_REAL(ret, name, ...)                                                               \
    static ret (*real_##name)(__VA_ARGS__);                                                        \
    static ret (*get_##name(void))(__VA_ARGS__) {                                                  \
        if (!real_##name)                                                                          \
            real_##name = (ret(*)(__VA_ARGS__))dlsym(RTLD_NEXT, #name);                            \
        return real_##name;                                                                        \
    }

/* The variadic functions keep their "..." in the pointer type, so that the mode is passed by the
   convention they expect. */
DECLARE_REAL(int, open, const char *, int, ...)
DECLARE_REAL(int, open64, const char *, int, ...)
DECLARE_REAL(int, openat, int, const char *, int, ...)
DECLARE_REAL(int, openat64, int, const char *, int, ...)
DECLARE_REAL(int, __open_2, const char *, int)
DECLARE_REAL(int, __open64_2, const char *, int)
DECLARE_REAL(int, __openat_2, int, const char *, int)
DECLARE_REAL(int, __openat64_2, int, const char *, int)
DECLARE_REAL(int, creat, const char *, mode_t)
DECLARE_REAL(int, creat64, const char *, mode_t)
DECLARE_REAL(ssize_t, write, int, const void *, size_t)
DECLARE_REAL(ssize_t, pwrite, int, const void *, size_t, off_t)
DECLARE_REAL(ssize_t, pwrite64, int, const void *, size_t, off_t)
DECLARE_REAL(ssize_t, writev, int, const struct iovec *, int)
DECLARE_REAL(ssize_t, pwritev, int, const struct iovec *, int, off_t)
DECLARE_REAL(int, fsync, int)
DECLARE_REAL(int, fdatasync, int)
DECLARE_REAL(int, close, int)
DECLARE_REAL(int, ftruncate, int, off_t)
DECLARE_REAL(int, ftruncate64, int, off_t)
DECLARE_REAL(int, fallocate, int, int, off_t, off_t)
DECLARE_REAL(int, fallocate64, int, int, off_t, off_t)
DECLARE_REAL(int, posix_fallocate, int, off_t, off_t)
DECLARE_REAL(int, posix_fallocate64, int, off_t, off_t)
DECLARE_REAL(int, rename, const char *, const char *)
DECLARE_REAL(int, renameat, int, const char *, int, const char *)
DECLARE_REAL(int, renameat2, int, const char *, int, const char *, unsigned)
DECLARE_REAL(int, link, const char *, const char *)
DECLARE_REAL(int, linkat, int, const char *, int, const char *, int)
DECLARE_REAL(int, symlink, const char *, const char *)
DECLARE_REAL(int, unlink, const char *)
DECLARE_REAL(int, unlinkat, int, const char *, int)
DECLARE_REAL(int, remove, const char *)
DECLARE_REAL(int, rmdir, const char *)
DECLARE_REAL(int, mkdir, const char *, mode_t)
DECLARE_REAL(char *, mkdtemp, char *)
DECLARE_REAL(int, mkstemp, char *)
DECLARE_REAL(int, mkostemp, char *, int)
DECLARE_REAL(FILE *, fopen, const char *, const char *)
DECLARE_REAL(FILE *, fopen64, const char *, const char *)
DECLARE_REAL(size_t, fwrite, const void *, size_t, size_t, FILE *)
DECLARE_REAL(int, fflush, FILE *)
DECLARE_REAL(int, fclose, FILE *)

static void set_up(void) {
    if (active >= 0)
        return;
    /* Set before anything else, so that a wrapper entered during the set-up sees the tool as off
       and passes straight on. It also stays so when the folder is not usable. */
    active = 0;
    const char *f = getenv("KESTRUM_IO_CRASH_FOLDER");
    if (!f || f[0] != '/' || strlen(f) >= sizeof folder - 1)
        return;
    strcpy(folder, f);
    folder_size = strlen(folder);
    /* "/t/out/" becomes "/t/out", so that the character after the prefix can be tested. */
    while (folder_size > 1 && folder[folder_size - 1] == '/')
        folder[--folder_size] = '\0';
    const char *at = getenv("KESTRUM_IO_CRASH_AT");
    act_at = at ? atol(at) : 0;
    const char *action = getenv("KESTRUM_IO_CRASH_ACTION");
    /* An action that is absent or not one of the two errors means a kill. */
    act_error = action && strcmp(action, "EIO") == 0      ? EIO
                : action && strcmp(action, "ENOSPC") == 0 ? ENOSPC
                                                          : 0;
    const char *counter = getenv("KESTRUM_IO_CRASH_COUNTER");
    if (counter) {
        int fd = get_open()(counter, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            /* A new file grows to one zero count; one that already holds a count has this size and
               keeps it, so a child goes on from its parent's number. */
            if (get_ftruncate()(fd, sizeof(long)) == 0) {
                void *p = mmap(NULL, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (p != MAP_FAILED)
                    shared_count = (long *)p;
            }
            /* The mapping outlives the descriptor. */
            get_close()(fd);
        }
    }
    const char *log = getenv("KESTRUM_IO_CRASH_LOG");
    /* O_APPEND puts each line at the end of the log, whichever process writes it. */
    if (log)
        log_fd = get_open()(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    /* Last, once every setting above is in place. */
    active = 1;
}

/* The path as an absolute one (a relative one from the working folder or `dirfd`), without
 * resolving links; empty when it cannot be told. */
static void absolute(int dirfd, const char *path, char *out, size_t size) {
    /* An empty result never matches the folder, so a path that cannot be told is not counted. */
    out[0] = '\0';
    if (!path)
        return;
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return;
    } else {
        char link[64];
        /* The link under /proc gives the folder that dirfd stands for. */
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0)
            return;
        /* readlink writes no terminating zero; the size passed above leaves room for it. */
        base[n] = '\0';
    }
    const char *p = path;
    /* From /t/out, "./a" gives "/t/out/a" and "." gives "/t/out" itself. */
    while (p[0] == '.' && p[1] == '/')
        p += 2;
    if (strcmp(p, ".") == 0)
        p = "";
    snprintf(out, size, "%s%s%s", base, *p ? "/" : "", p);
}

/* The prefix must end at a name's end: with the folder /t/out, /t/out and /t/out/a match but
   /t/output does not. */
static int under_at(int dirfd, const char *path) {
    set_up();
    if (active != 1)
        return 0;
    char full[PATH_MAX];
    absolute(dirfd, path, full, sizeof full);
    return strncmp(full, folder, folder_size) == 0 &&
           (full[folder_size] == '\0' || full[folder_size] == '/');
}

static int under(const char *path) {
    return under_at(AT_FDCWD, path);
}

/* Descriptors outside the table are treated as not under the folder. */
static int fd_tracked(int fd) {
    set_up();
    return active == 1 && fd >= 0 && fd < MAX_FDS && tracked[fd];
}

/* The number may have served another file before, so the entry is overwritten and not merged. */
static void track(int fd, int writes) {
    if (fd >= 0 && fd < MAX_FDS)
        tracked[fd] = writes ? 2 : 1;
}

/* The atomic step gives each call its own number, also among processes that share the counter. */
static long next_count(void) {
    if (shared_count)
        return __atomic_add_fetch(shared_count, 1, __ATOMIC_SEQ_CST);
    return __atomic_add_fetch(&own_count, 1, __ATOMIC_SEQ_CST);
}

/* Counts a call; 1 when it is to fail (errno is then set), after a kill when that was asked. */
static int counted(const char *call, const char *what, int can_fail) {
    /* Logging may change errno, and a call that is let through must find it as it was. */
    const int saved = errno;
    const long n = next_count();
    if (log_fd >= 0) {
        char line[PATH_MAX + 64];
        /* snprintf returns the length it wanted, which can exceed the buffer, so the write below
           is cut to what the buffer holds. One write for the line keeps it in one piece among
           several processes. */
        int size = snprintf(line, sizeof line, "%ld %c %s %s\n", n, can_fail ? 'w' : 'r', call,
                            what ? what : "");
        if (size > 0)
            (void)!get_write()(log_fd, line,
                               (size_t)size < sizeof line ? (size_t)size : sizeof line - 1);
    }
    /* Only the call with exactly this number is acted on: with 5, calls 1 to 4 and 6 onwards pass. */
    if (n != act_at) {
        errno = saved;
        return 0;
    }
    /* The log line is already written, so the last line names the call that was stopped, and the
       real call has not been made. */
    if (act_error == 0) {
        kill(getpid(), SIGKILL);
        /* Keeps the thread from going on to the real call while the signal takes effect. */
        for (;;)
            pause();
    }
    /* The number is used up all the same: if the n-th call cannot fail, no later one fails in its
       place. */
    if (!can_fail) {
        errno = saved;
        return 0;
    }
    errno = act_error;
    return 1;
}

/* Gives an empty string when the link cannot be read, so the result can be logged either way. */
static const char *fd_name(int fd, char *buffer, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, buffer, size - 1);
    buffer[n > 0 ? n : 0] = '\0';
    return buffer;
}

/* A descriptor that is not tracked uses no number. */
static int fd_counted(const char *call, int fd, int can_fail) {
    if (!fd_tracked(fd))
        return 0;
    char name[PATH_MAX];
    return counted(call, fd_name(fd, name, sizeof name), can_fail);
}

/* O_RDONLY has no bit of its own, so the test is for the flags that write, create or empty a file.
   O_CREAT with a read-only open counts, since it may make the file. */
static int opens_for_writing(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

/* A failed open leaves the table alone. */
static int opened(int fd, int flags) {
    if (fd >= 0)
        track(fd, opens_for_writing(flags));
    return fd;
}

/* Counts before opening, so a failed or killed open creates and empties nothing. Opening a
   directory with O_DIRECTORY can fail too, though its descriptor is marked as a reading one. The
   real call is written twice but runs once. */
#define OPEN_BODY(call, dirfd, path, flags, real_call)                                             \
    if (under_at(dirfd, path)) {                                                                   \
        if (counted(call, path, opens_for_writing(flags) || (flags & O_DIRECTORY)))                \
            return -1;                                                                             \
        return opened(real_call, flags);                                                           \
    }                                                                                              \
    return real_call;

static mode_t mode_of(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    OPEN_BODY("open", AT_FDCWD, path, flags, get_open()(path, flags, mode))
}

int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    OPEN_BODY("open", AT_FDCWD, path, flags, get_open64()(path, flags, mode))
}

int openat(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    OPEN_BODY("open", dirfd, path, flags, get_openat()(dirfd, path, flags, mode))
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    OPEN_BODY("open", dirfd, path, flags, get_openat64()(dirfd, path, flags, mode))
}

/* The C library's checked headers turn an open without a mode into this name, so it needs a
   wrapper of its own; the three after it are the same for the other forms. */
int __open_2(const char *path, int flags) {
    OPEN_BODY("open", AT_FDCWD, path, flags, get___open_2()(path, flags))
}

int __open64_2(const char *path, int flags) {
    OPEN_BODY("open", AT_FDCWD, path, flags, get___open64_2()(path, flags))
}

int __openat_2(int dirfd, const char *path, int flags) {
    OPEN_BODY("open", dirfd, path, flags, get___openat_2()(dirfd, path, flags))
}

int __openat64_2(int dirfd, const char *path, int flags) {
    OPEN_BODY("open", dirfd, path, flags, get___openat64_2()(dirfd, path, flags))
}

/* The flags only tell the macro that this call writes; the real creat does not receive them. */
int creat(const char *path, mode_t mode) {
    OPEN_BODY("open", AT_FDCWD, path, O_CREAT | O_WRONLY, get_creat()(path, mode))
}

int creat64(const char *path, mode_t mode){
    OPEN_BODY("open", AT_FDCWD, path, O_CREAT | O_WRONLY, get_creat64()(path, mode))}

/* Can fail on any tracked descriptor, even one marked as reading, such as a directory being
   synchronised. The real call is then not made. */
#define FD_CALL(call, fd, real_call)                                                               \
    if (fd_counted(call, fd, 1))                                                                   \
        return -1;                                                                                 \
    return real_call;

/* The five forms share one name in the log. A failure here writes no byte at all, never a part. */
ssize_t write(int fd, const void *b, size_t n){FD_CALL("write", fd, get_write()(fd, b, n))} ssize_t
    pwrite(int fd, const void *b, size_t n,
           off_t o){FD_CALL("write", fd, get_pwrite()(fd, b, n, o))} ssize_t
    pwrite64(int fd, const void *b, size_t n,
             off_t o){FD_CALL("write", fd, get_pwrite64()(fd, b, n, o))} ssize_t
    writev(int fd, const struct iovec *v,
           int n){FD_CALL("write", fd, get_writev()(fd, v, n))} ssize_t
    pwritev(int fd, const struct iovec *v, int n, off_t o) {
    FD_CALL("write", fd, get_pwritev()(fd, v, n, o))
}
int fsync(int fd) {
    FD_CALL("fsync", fd, get_fsync()(fd))
}
int fdatasync(int fd) {
    FD_CALL("fdatasync", fd, get_fdatasync()(fd))
}
int ftruncate(int fd, off_t size) {
    FD_CALL("ftruncate", fd, get_ftruncate()(fd, size))
}
int ftruncate64(int fd, off_t size) {
    FD_CALL("ftruncate", fd, get_ftruncate64()(fd, size))
}
int fallocate(int fd, int mode, off_t o, off_t n) {
    FD_CALL("fallocate", fd, get_fallocate()(fd, mode, o, n))
}
int fallocate64(int fd, int mode, off_t o, off_t n) {
    FD_CALL("fallocate", fd, get_fallocate64()(fd, mode, o, n))
}
/* posix_fallocate reports its error as its result. */
int posix_fallocate(int fd, off_t o, off_t n) {
    /* counted has just set errno to the chosen error, which is what gets returned. */
    if (fd_counted("fallocate", fd, 1))
        return errno;
    return get_posix_fallocate()(fd, o, n);
}
int posix_fallocate64(int fd, off_t o, off_t n) {
    if (fd_counted("fallocate", fd, 1))
        return errno;
    return get_posix_fallocate64()(fd, o, n);
}

int close(int fd) {
    if (!fd_tracked(fd))
        return get_close()(fd);
    /* Read before the entry is cleared: closing a file opened only for reading can be killed but
       not failed. */
    const int writes = tracked[fd] == 2;
    const int fail = fd_counted("close", fd, writes);
    /* Cleared before the real close, because after it another thread may be given the same number
       and track it; clearing later would wipe that entry. */
    tracked[fd] = 0;
    const int error = errno;
    const int r = get_close()(fd);
    if (fail) {
        /* The descriptor is closed all the same, as after a failed close of the system. */
        errno = error;
        return -1;
    }
    return r;
}

/* Counts once when either path is under the folder, even if both are. The log names the
   destination if it is inside, otherwise the source: a move from /t/out/a to /x/a logs /t/out/a. */
#define PATH2_CALL(call, from_dir, from, to_dir, to, real_call)                                    \
    if (under_at(from_dir, from) || under_at(to_dir, to)) {                                        \
        if (counted(call, under_at(to_dir, to) ? to : from, 1))                                    \
            return -1;                                                                             \
    }                                                                                              \
    return real_call;

int rename(const char *from, const char *to) {
    PATH2_CALL("rename", AT_FDCWD, from, AT_FDCWD, to, get_rename()(from, to))
}
int renameat(int fd, const char *from, int tfd, const char *to) {
    PATH2_CALL("rename", fd, from, tfd, to, get_renameat()(fd, from, tfd, to))
}
int renameat2(int fd, const char *from, int tfd, const char *to, unsigned flags) {
    PATH2_CALL("rename", fd, from, tfd, to, get_renameat2()(fd, from, tfd, to, flags))
}
int link(const char *from, const char *to) {
    PATH2_CALL("link", AT_FDCWD, from, AT_FDCWD, to, get_link()(from, to))
}
int linkat(int fd, const char *from, int tfd, const char *to, int flags) {
    PATH2_CALL("link", fd, from, tfd, to, get_linkat()(fd, from, tfd, to, flags))
}
int symlink(const char *target, const char *path) {
    /* The link's own path stands for both sides; the target is only text stored in the link and
       plays no part in the match. */
    PATH2_CALL("symlink", AT_FDCWD, path, AT_FDCWD, path, get_symlink()(target, path))
}

/* The order of the test matters: a path outside the folder must not reach counted and use up a
   number. */
#define PATH_CALL(call, dirfd, path, can_fail, real_call)                                          \
    if (under_at(dirfd, path) && counted(call, path, can_fail))                                    \
        return -1;                                                                                 \
    return real_call;

/* Removals pass 0: a kill can stop them, but an error is never made. */
int unlink(const char *path) {
    PATH_CALL("unlink", AT_FDCWD, path, 0, get_unlink()(path))
}
int unlinkat(int fd, const char *path, int flags) {
    PATH_CALL("unlink", fd, path, 0, get_unlinkat()(fd, path, flags))
}
/* Logged as "unlink" even when it removes a directory. */
int remove(const char *path) {
    PATH_CALL("unlink", AT_FDCWD, path, 0, get_remove()(path))
}
int rmdir(const char *path) {
    PATH_CALL("rmdir", AT_FDCWD, path, 0, get_rmdir()(path))
}
int mkdir(const char *path, mode_t mode) {
    PATH_CALL("mkdir", AT_FDCWD, path, 1, get_mkdir()(path, mode))
}

/* Counted before the real call, so the log shows the pattern with its X's and not the final name. */
char *mkdtemp(char *pattern) {
    if (under(pattern) && counted("mkdir", pattern, 1))
        return NULL;
    return get_mkdtemp()(pattern);
}

/* Wrapped because the C library opens the file inside, without passing through the open above.
   O_RDWR marks the descriptor as a writing one. */
int mkstemp(char *pattern) {
    if (!under(pattern))
        return get_mkstemp()(pattern);
    if (counted("open", pattern, 1))
        return -1;
    return opened(get_mkstemp()(pattern), O_RDWR);
}

int mkostemp(char *pattern, int flags) {
    if (!under(pattern))
        return get_mkostemp()(pattern, flags);
    if (counted("open", pattern, 1))
        return -1;
    /* The caller's flags are extras such as O_CLOEXEC; the file is opened for reading and writing
       whatever they are. */
    return opened(get_mkostemp()(pattern, flags), O_RDWR);
}

/* "r+" and "ab" write, "rb" does not. */
static int stream_writes(const char *mode) {
    return strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+');
}

static FILE *stream_opened(FILE *f, const char *mode) {
    /* Tracking the descriptor beneath the stream lets the stream calls below, and calls on fileno,
       find the file. */
    if (f)
        track(fileno(f), stream_writes(mode));
    return f;
}

FILE *fopen(const char *path, const char *mode) {
    if (!under(path))
        return get_fopen()(path, mode);
    if (counted("fopen", path, stream_writes(mode)))
        return NULL;
    return stream_opened(get_fopen()(path, mode), mode);
}

FILE *fopen64(const char *path, const char *mode) {
    if (!under(path))
        return get_fopen64()(path, mode);
    if (counted("fopen", path, stream_writes(mode)))
        return NULL;
    return stream_opened(get_fopen64()(path, mode), mode);
}

/* A null stream gives -1, which is never tracked, so fflush(NULL) goes straight to the real
   function without a number. */
static int stream_fd(FILE *f) {
    return f ? fileno(f) : -1;
}

/* Counts the call itself, not the later moment when the stream's buffer reaches the file. */
size_t fwrite(const void *b, size_t size, size_t n, FILE *f) {
    if (fd_counted("fwrite", stream_fd(f), 1)) {
        /* Sets the stream's error mark, so that ferror reports the failure as it would after a
           real one. */
        f->_flags |= _IO_ERR_SEEN;
        return 0;
    }
    return get_fwrite()(b, size, n, f);
}

int fflush(FILE *f) {
    const int fd = stream_fd(f);
    /* Flushing a stream opened for reading takes a number but cannot fail. On a failure the buffer
       is not written out and stays in the stream. */
    if (fd_tracked(fd) && fd_counted("fflush", fd, tracked[fd] == 2)) {
        f->_flags |= _IO_ERR_SEEN;
        return EOF;
    }
    return get_fflush()(f);
}

int fclose(FILE *f) {
    const int fd = stream_fd(f);
    if (!fd_tracked(fd))
        return get_fclose()(f);
    const int fail = fd_counted("fclose", fd, tracked[fd] == 2);
    tracked[fd] = 0;
    const int error = errno;
    /* The stream is closed even when the call is to fail, since the caller may not use it again
       after fclose. The real fclose still writes out its buffer, so the data can be in the file
       although EOF is returned. */
    const int r = get_fclose()(f);
    if (fail) {
        errno = error;
        return EOF;
    }
    return r;
}
