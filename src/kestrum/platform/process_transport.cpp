// Framed messages between two processes over a pair of descriptors: a 4-byte length in native
// byte order, then the body.
#include "kestrum/platform/console.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/threads.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// Results of ksm_trans_send and ksm_trans_recv. no_message means that the tries ran out before a
// body came; failed covers bad arguments as well as failed reads and writes.
enum { got_message = 0, no_message = 1, failed = 3 };

using kestrum::fdio::read_full;

// Like write_full, but a bad buffer or a reader that has gone is noted on the error stream.
bool write_or_report(int fd, const void *data, size_t size) {
    if (kestrum::fdio::write_full(fd, data, size))
        return true;
    // Other errors are not printed; the caller learns of them by the false result alone.
    if (errno == EFAULT)
        fprintf(ksm_ReturnStdErr(), "EFAULT on ETread\n");
    else if (errno == EPIPE)
        fprintf(ksm_ReturnStdErr(), "EPIPE on ETread\n");
    return false;
}

bool write_message(int fd, const char *data, int32_t length) {
    // Checked before anything is written, so a refused length leaves the stream untouched.
    if (length < 0 || length > KSM_TRANS_MAX_MESSAGE)
        return false;
    return write_or_report(fd, &length, sizeof length) &&
           (length == 0 || write_or_report(fd, data, static_cast<size_t>(length)));
}

// One message: got_message with the body (length 0 means none), or failed.
int read_message(int fd, char **buffer, int32_t *length) {
    int32_t n = 0;
    if (!read_full(fd, &n, sizeof n))
        return failed;
    *length = n;
    // The length has been stored for the caller before the range check, so it may hold a refused
    // value when the result is failed.
    if (n == 0)
        return got_message;
    if (n < 0 || n > KSM_TRANS_MAX_MESSAGE)
        return failed;
    // A null *buffer gets a block of exactly n bytes, with no terminator, which the caller then
    // owns. A buffer passed in must have room for KSM_TRANS_MAX_MESSAGE bytes, as its size is not
    // known here.
    if (!*buffer)
        *buffer = static_cast<char *>(malloc_or_die(static_cast<size_t>(n)));
    return read_full(fd, *buffer, static_cast<size_t>(n)) ? got_message : failed;
}

// Waits up to tries seconds for a message with a body.
int wait_message(int fd, char **buffer, int32_t *length, int tries) {
    // The descriptor is looked at once before the first sleep and once after each: tries of 2
    // gives three looks about a second apart, tries of 0 a single one.
    for (int t = 0;; ++t) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, 0);
        if (ready > 0) {
            int r = read_message(fd, buffer, length);
            if (r != got_message)
                return r;
            // An empty message is consumed and passed over, but it uses up a try like a look that
            // found nothing.
            if (*length > 0)
                return got_message;
        } else if (ready < 0 && errno != EINTR) {
            return failed;
        }
        if (t >= tries)
            return no_message;
        sleep(1);
    }
}

} // namespace

extern "C" {

ksm_transport *ksm_trans_open(void) {
    return nullptr;
}

int ksm_trans_init(void) {
    return ksm_thread_ismain();
}

int ksm_trans_close(ksm_transport *t) {
    if (!t)
        return 0;
    if (t->read_fd >= 0)
        close(t->read_fd);
    // One descriptor may serve both directions; a second close could hit an unrelated file that
    // had been given the same number meanwhile.
    if (t->write_fd >= 0 && t->write_fd != t->read_fd)
        close(t->write_fd);
    if (t->remove_paths) {
        if (t->read_path)
            unlink(t->read_path);
        if (t->write_path)
            unlink(t->write_path);
    }
    safe_free(t->read_path);
    safe_free(t->write_path);
    safe_free(t);
    return 1;
}

int ksm_trans_send(ksm_transport *t, const char *data, int32_t length, char **reply,
                   int32_t *reply_length, int tries) {
    if (!t || !reply || !reply_length)
        return failed;
    // By the time no_message can come back the request has been written, so calling again sends it
    // a second time.
    if (!write_message(t->write_fd, data, length))
        return failed;
    return wait_message(t->read_fd, reply, reply_length, tries);
}

int ksm_trans_recv(ksm_trans_recv_args a) {
    if (!a.transport || !a.message || !a.length)
        return failed;
    int r = wait_message(a.transport->read_fd, a.message, a.length, a.tries);
    if (r != got_message)
        return r;
    bool ok;
    if (a.reply) {
        ok = write_message(a.transport->write_fd, a.reply, a.reply_length);
    } else {
        // With no reply given, a 4-byte body holding -1 is sent. An empty message would not do:
        // wait_message at the other end skips those and would go on waiting.
        int32_t none = -1;
        ok = write_message(a.transport->write_fd, reinterpret_cast<const char *>(&none),
                           sizeof none);
    }
    return ok ? got_message : failed;
}

} // extern "C"
