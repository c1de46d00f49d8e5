// Descriptor-level open, read and write loops with bounded retries. These set the library's
// error text and return a message code, leaving the recorded code as it is.
#include "kestrum/platform/file_io.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mtio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The error text that descriptor-level calls set, leaving the recorded code unchanged.
char descriptor_text[256];
// The text is copied into one shared buffer while csect is held, so a caller may pass a local
// array, as ksm_dig_read does. Text beyond 255 characters is cut, and the next call replaces it.
void set_error_text(const char *text) {
    kestrum::MutexGuard g(csect);
    snprintf(descriptor_text, sizeof descriptor_text, "%s", text);
    KSS_error.text = descriptor_text;
}

// The text of a read or write that failed with errno e; null for an errno without one.
const char *transfer_errno_text(int e, bool writing) {
    switch (e) {
    case EIO:
        return "ERROR: I/O error occurred";
    case EBADF:
        return "ERROR: Not a valid file descriptor";
    case EAGAIN:
        return writing ? "ERROR: Cannot write to file - tried 5 times"
                       : "ERROR: NO data for reading - tried 5 times";
    case EFAULT:
        return "ERROR: Buffer outside address";
    case EISDIR:
        return "ERROR: File descriptor is a directory";
    case EINVAL:
        return "ERROR: File descriptor is -ve";
    case EDEADLK:
        return "ERROR: A resource deadlock would occur - tried 5 times";
    case ENOLCK:
        return "ERROR: System record lock table is full - tried 5 times";
    // Null leaves the choice to the caller: write_loop puts in a general text, while
    // read_errno_text first checks for an end of input.
    default:
        return nullptr;
    }
}

// The code is 4 unless e has no text of its own and the last read returned nothing, which gives
// 14. ksm_read passes 0 as e after an empty read, and 0 matches no case above, so that path ends
// in 14.
const char *read_errno_text(int e, bool last_was_zero, int &code) {
    code = 4;
    if (const char *text = transfer_errno_text(e, false))
        return text;
    if (last_was_zero) {
        code = 14;
        return "ERROR: Unexpected EOF";
    }
    return "ERROR: No description - not a valid errno";
}

// EINTR is not listed because ksm_read repeats an interrupted read before it asks here, without
// counting it.
bool retried_errno(int e) {
    return e == EIO || e == EAGAIN || e == EDEADLK || e == ENOLCK;
}

// Returns 0 once a single write() takes the whole buffer, otherwise 5 with the error text set.
// Each pass offers the full buffer again from its start, so a short write ends the call instead of
// sending the remainder as a separate piece.
int write_loop(int fd, const void *buffer, uint32_t size, bool retry_errors) {
    if (size == 0)
        return 0;
    int retries = 0;
    for (;;) {
        errno = 0;
        ssize_t n = write(fd, buffer, size);
        if (n == static_cast<ssize_t>(size))
            return 0;
        if (n > 0) {
            set_error_text("ERROR: Incomplete record written");
            return 5;
        }
        int e = errno;
        if (n == 0) {
            // Values 0 to 4 pass the test, so up to five repeats follow the first attempt. Empty
            // writes and retried errors draw on the same counter.
            if (retries++ < 5)
                continue;
            set_error_text("ERROR: Could not write to file...tried 5 times");
            return 5;
        }
        // An interrupted write transferred nothing, so it is repeated without using up a retry.
        if (e == EINTR)
            continue;
        const char *text = transfer_errno_text(e, true);
        if (!text)
            text = "ERROR: No description - not a valid errno";
        // Errors that repeating the same call cannot cure are excluded. Any other errno counts as
        // retryable, even one without a text, but it is repeated only when retry_errors is set.
        bool retryable = e != EBADF && e != EFAULT && e != EISDIR && e != EINVAL;
        if (retry_errors && retryable && retries++ < 5)
            continue;
        set_error_text(text);
        return 5;
    }
}

// One read(), again when a signal interrupts it.
ssize_t read_once(int fd, char *at, uint32_t size) {
    ssize_t n;
    do
        n = read(fd, at, size);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

extern "C" {

int ksm_open(const char *path, int flags, int mode) {
    if (!path)
        return -1;
    // Zeroed so that, for a path that does not exist yet, the mode matches no file type and the
    // tape step below is skipped.
    struct stat st {};
    bool special = stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
    int fd;
    int tries = 0;
    // Interrupted opens repeat without limit. For a character device or FIFO, any other failure
    // gets one more attempt; for other paths it is final.
    do {
        fd = open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && (errno == EINTR || (special && tries++ < 1)));
    if (fd >= 0 && S_ISCHR(st.st_mode)) {
        // The status request serves as a probe: a character device that rejects it, such as a
        // terminal, is never sent the load command. The result of the load is ignored, and the
        // descriptor is returned either way.
        mtget status{};
        if (ioctl(fd, MTIOCGET, &status) == 0) {
            mtop op{};
            op.mt_op = MTLOAD;
            op.mt_count = 1;
            ioctl(fd, MTIOCTOP, &op);
        }
    }
    return fd;
}

// Keeps reading until size bytes have arrived. Since *count is updated after each piece, it also
// holds the partial total when 4 or 14 is returned.
int ksm_read(int fd, void *buffer, uint32_t size, uint32_t *count) {
    uint32_t got = 0;
    if (count)
        *count = 0;
    if (size == 0)
        return 0;
    auto *p = static_cast<char *>(buffer);
    int retries = 0;
    bool last_zero = false;
    while (got < size) {
        errno = 0; // a read that returns nothing must not look interrupted by an old errno
        ssize_t n = read(fd, p + got, size - got);
        if (n > 0) {
            got += static_cast<uint32_t>(n);
            if (count)
                *count = got;
            // The limit applies to fruitless reads in a row, not to the whole call. If 60 of 100
            // bytes arrive and then nothing more, five empty reads are retried, and the sixth
            // returns 14 with *count at 60.
            retries = 0;
            continue;
        }
        int e = errno;
        last_zero = n == 0;
        if (n < 0 && e == EINTR)
            continue;
        if (n == 0 && retries < 5) {
            ++retries;
            continue;
        }
        if (n < 0 && retried_errno(e) && retries < 5) {
            ++retries;
            continue;
        }
        int code = 4;
        set_error_text(read_errno_text(n == 0 ? 0 : e, last_zero, code));
        return code;
    }
    return 0;
}

// A single read() with no retry and no error text: the caller gets the byte count, 0 or -1, and
// finds the reason in errno.
int ksm_nonblock_read(int fd, void *buffer, uint32_t size) {
    return static_cast<int>(read(fd, buffer, size));
}

int ksm_tape_read(int fd, void *buffer, uint32_t size, uint32_t *count) {
    if (count)
        *count = 0;
    if (size == 0)
        return 0;
    auto *p = static_cast<char *>(buffer);
    uint32_t got = 0;
    while (got < size) {
        const ssize_t n = read_once(fd, p + got, size - got);
        if (n < 0) {
            fprintf(ksm_ReturnStdOut(), "READ: Other %d \n", errno);
            return 0; // counted as read in full
        }
        // An empty read ends the transfer at once and counts as success, whereas ksm_read would
        // retry it.
        if (n == 0)
            return 0;
        got += static_cast<uint32_t>(n);
        if (count)
            *count = static_cast<uint32_t>(n);
    }
    return 0;
}

// A return of 0 does not mean the buffer is full: running out of data is also success, so the
// caller must compare *count with size.
int ksm_dig_read(int fd, void *buffer, uint32_t size, uint32_t *count) {
    if (count)
        *count = 0;
    auto *p = static_cast<char *>(buffer);
    uint32_t got = 0;
    while (got < size) {
        const ssize_t n = read_once(fd, p + got, size - got);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0; // a non-blocking port has nothing more yet
        if (n < 0) {
            char text[64];
            snprintf(text, sizeof text, "ERROR: %d", errno);
            set_error_text(text);
            return 4;
        }
        if (n == 0)
            return 0; // the line is quiet
        got += static_cast<uint32_t>(n);
        if (count)
            *count = got;
    }
    return 0;
}

// Errors other than an interruption fail at the first attempt; only empty writes are retried.
int ksm_write(int fd, const void *buffer, uint32_t size) {
    return write_loop(fd, buffer, size, false);
}

// Also repeats retryable errors, up to five times and without a pause between attempts.
int ksm_tape_write(int fd, const void *buffer, uint32_t size) {
    return write_loop(fd, buffer, size, true);
}

} // extern "C"
