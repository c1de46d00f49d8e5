// Asynchronous file reads served by one reader thread per open file.
#include "kestrum/engine/async_read.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Queues file reads per handle and lets a background thread serve them with pread, one at a time
// in the order queued. A request record goes from the pending queue to the reader, then to the
// completed list, where a wait finds it by id, takes the result and puts the record on the free
// list for reuse. One lock guards the lists and flags but is not held during the file read itself.
// The reader exits when the queue is empty and is started again on demand.
struct Request {
    Request *next;
    void *buffer;
    int64_t offset;
    int32_t count;
    int32_t id;
    int32_t result;
};

void free_list(Request *r) {
    while (r) {
        Request *next = r->next;
        delete r;
        r = next;
    }
}

// What the reader thread shares with the handle. The thread keeps its own reference, so its last
// unlock never touches memory that a close has freed.
struct Shared {
    ksm_mutex lock{};
    bool stop = false;
    // True from just before a spawn until the reader's last locked section, so no second reader
    // starts meanwhile.
    bool running = false;
    int fd = -1;
    int32_t next_id = 1;
    Request *free_records = nullptr;
    Request *pending = nullptr, *pending_tail = nullptr;
    Request *completed = nullptr;
    ~Shared() {
        free_list(free_records);
        free_list(pending);
        free_list(completed);
        ksm_mutex_destroy(&lock);
    }
};

struct Guard {
    ksm_mutex &m;
    explicit Guard(ksm_mutex &mutex) : m(mutex) { ksm_mutex_begin(&m); }
    ~Guard() { ksm_mutex_end(&m); }
};

// Returns the bytes read, fewer than `count` when the file ends first, or -1 on an error even
// after some bytes arrived. Asking for 100 bytes at offset 950 of a 1000-byte file reads 50, then
// 0, and returns 50.
int32_t async_read_read_at(int fd, void *buffer, int64_t offset, int32_t count) {
    uint8_t *p = static_cast<uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, p + done, static_cast<size_t>(count - done),
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

void reader(void *arg) {
    // Declared before the guards so that it is destroyed after them: the mutex is unlocked before
    // this reference is dropped.
    std::unique_ptr<std::shared_ptr<Shared>> hold(static_cast<std::shared_ptr<Shared> *>(arg));
    Shared &s = **hold;
    for (;;) {
        Request *r;
        {
            Guard g(s.lock);
            // The empty queue is seen and `running` cleared under one lock hold, so a request
            // queued afterwards finds no reader and starts one.
            if (s.stop || s.pending == nullptr) {
                s.stop = false;
                s.running = false;
                return;
            }
            r = s.pending;
            s.pending = r->next;
            if (s.pending == nullptr)
                s.pending_tail = nullptr;
        }
        // Read without the lock, so callers can queue and poll meanwhile; the caller's buffer must
        // stay valid until the request is done.
        r->result = async_read_read_at(s.fd, r->buffer, r->offset, r->count);
        Guard g(s.lock);
        r->next = s.completed;
        s.completed = r;
    }
}

// Starts the reader when it is not running; called under the lock.
void ensure_reader(const std::shared_ptr<Shared> &s) {
    if (s->running)
        return;
    s->running = true;
    auto *arg = new std::shared_ptr<Shared>(s);
    if (!ksm_thread_spawn(nullptr, nullptr, reader, arg)) {
        delete arg;
        // The request stays queued after a failed spawn; a later read or wait tries again.
        s->running = false;
    }
}

} // namespace

struct KsmAread {
    std::shared_ptr<Shared> shared;
    char *name;
};

extern "C" {

KsmAread *ksm_aread_open(const char *path) {
    if (!ksm_thread_init())
        return nullptr;
    if (path == nullptr)
        return nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        kss_syserror::cannot_open_file(path);
        return nullptr;
    }
    KsmAread *h = new KsmAread{std::make_shared<Shared>(), strsave(path)};
    h->shared->fd = fd;
    ksm_mutex_create(&h->shared->lock);
    Guard g(h->shared->lock);
    ensure_reader(h->shared);
    return h;
}

int32_t ksm_aread_read(KsmAread *h, void *buffer, int64_t offset, int32_t count) {
    Shared &s = *h->shared;
    Guard g(s.lock);
    Request *r = s.free_records;
    if (r)
        s.free_records = r->next;
    else
        r = new Request{};
    *r = Request{nullptr, buffer, offset, count < 0 ? 0 : count, s.next_id++, 0};
    if (s.pending_tail)
        s.pending_tail->next = r;
    else
        s.pending = r;
    s.pending_tail = r;
    ensure_reader(h->shared);
    // Still under the lock: once it is released, the record can be completed, collected and
    // reused.
    return r->id;
}

// Polls about once a millisecond. A result can be collected once; asking again for the same id
// gives -1 as soon as no reader is running.
int32_t ksm_aread_wait(KsmAread *h, int32_t id) {
    Shared &s = *h->shared;
    for (;;) {
        {
            Guard g(s.lock);
            if (id < 1 || id >= s.next_id)
                return -1;
            Request **link = &s.completed;
            while (*link && (*link)->id != id)
                link = &(*link)->next;
            if (Request *r = *link) {
                *link = r->next;
                r->next = s.free_records;
                s.free_records = r;
                return r->result;
            }
            bool queued = false;
            for (Request *p = s.pending; p && !queued; p = p->next)
                queued = p->id == id;
            // Neither waiting nor done: the reader has it in hand, or it was collected already.
            if (!queued && !s.running)
                return -1;
            ensure_reader(h->shared);
        }
        ksm_usleep(1000);
    }
}

void ksm_aread_close(KsmAread *h) {
    if (h == nullptr)
        return;
    Shared &s = *h->shared;
    for (;;) {
        {
            Guard g(s.lock);
            if (!s.running)
                break;
            s.stop = true;
        }
        ksm_usleep(1000);
    }
    // Only after the reader has stopped, since it uses the descriptor without the lock. Requests
    // still pending are freed unread with the shared state.
    close(s.fd);
    s.fd = -1;
    safe_free(h->name);
    delete h;
}

} // extern "C"
