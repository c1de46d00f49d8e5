// Fixed-size buffers from one-megabyte arenas.
#include "kestrum/engine/buffer_manager.h"

#include "buffer_manager_state.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/platform/threads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Buffers of equal size are cut from heap blocks, one arena to a block, and the arenas form one
// list. An allocation takes the first unused buffer of an arena with exactly the requested size,
// or adds an arena when there is none. A free that leaves an arena with no buffer in use returns
// the whole arena to the heap. bufman_lock covers the list, the use counts and the byte totals,
// while an arena's own lock covers only the contents of its buffers. The data lock must be
// released before the free, which may destroy it.
struct KsmBufArena {
    KsmBufArena *next;
    KsmBuffer *buffers;
    uint8_t *in_use; // one count per buffer
    int32_t count;
    int32_t size;
    uint8_t *block;
    int64_t total;
    ksm_mutex lock; // held by whoever reads or writes the data of one of its buffers
};

namespace {

constexpr int32_t kArenaBytes = 1048576;

ksm_mutex bufman_lock{};
KsmBufArena *arenas = nullptr;
int64_t bytes_held = 0;
int64_t most_held = 0;

struct BufmanGuard {
    BufmanGuard() { ksm_mutex_begin(&bufman_lock); }
    ~BufmanGuard() { ksm_mutex_end(&bufman_lock); }
};

// Called with bufman_lock held, so no other thread can claim the same buffer between the test of
// its count and this write.
KsmBuffer *hand_out(KsmBufArena *a, int32_t i, bool zero) {
    a->in_use[i] = 1;
    KsmBuffer *b = &a->buffers[i];
    b->last_used = fast_time();
    if (zero)
        std::memset(b->address, 0, static_cast<size_t>(a->size));
    return b;
}

KsmBufArena *add_arena(int32_t size, bool zero) {
    // A size of 300000 gives 3 buffers and a block of 900000 bytes; a size above 1048576 divides
    // to 0 and gets an arena with a single buffer.
    const int32_t count = kArenaBytes / size > 0 ? kArenaBytes / size : 1;
    const size_t total = static_cast<size_t>(count) * static_cast<size_t>(size);
    uint8_t *block = static_cast<uint8_t *>(zero ? std::calloc(total, 1) : std::malloc(total));
    if (block == nullptr) {
        std::fputs("bufman add_arena() - out of memory\n", ksm_ReturnStdErr());
        std::abort();
    }
    auto *a = static_cast<KsmBufArena *>(malloc_or_die(sizeof(KsmBufArena)));
    a->next = nullptr;
    a->count = count;
    a->size = size;
    a->block = block;
    a->total = static_cast<int64_t>(total);
    a->lock = ksm_mutex{};
    a->in_use = static_cast<uint8_t *>(malloc_or_die(static_cast<size_t>(count)));
    std::memset(a->in_use, 0, static_cast<size_t>(count));
    a->buffers = static_cast<KsmBuffer *>(malloc_array_or_die(count, sizeof(KsmBuffer)));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t offset = static_cast<int64_t>(i) * size;
        a->buffers[i] = KsmBuffer{a, block + offset, offset, 0};
    }
    // Appending at the tail keeps older arenas first in the search, so their free buffers are used
    // up before those of newer ones.
    KsmBufArena **link = &arenas;
    while (*link)
        link = &(*link)->next;
    *link = a;
    bytes_held += a->total;
    if (bytes_held > most_held)
        most_held = bytes_held;
    return a;
}

KsmBuffer *allocate(int32_t size, bool zero) {
    if (size < 1)
        return nullptr;
    BufmanGuard g;
    for (KsmBufArena *a = arenas; a; a = a->next) {
        if (a->size != size)
            continue;
        for (int32_t i = 0; i < a->count; ++i)
            if (a->in_use[i] == 0)
                return hand_out(a, i, zero);
    }
    // A new block is zero-filled already when the zero-filled form asks for it.
    return hand_out(add_arena(size, zero), 0, false);
}

} // namespace

namespace kestrum::engine {
int64_t bufman_bytes_held() {
    BufmanGuard g;
    return bytes_held;
}
int bufman_arena_count() {
    BufmanGuard g;
    int n = 0;
    for (KsmBufArena *a = arenas; a; a = a->next)
        ++n;
    return n;
}
} // namespace kestrum::engine

extern "C" {

KsmBuffer *ksm_bufman_alloc(int32_t size) {
    return allocate(size, false);
}

KsmBuffer *ksm_bufman_calloc(int32_t size) {
    return allocate(size, true);
}

void ksm_bufman_free(KsmBuffer *buffer) {
    if (buffer == nullptr)
        return;
    BufmanGuard g;
    KsmBufArena *a = buffer->arena;
    // The buffer's position in its arena's array is also the index of its use count.
    const int64_t i = buffer - a->buffers;
    if (a->in_use[i] > 0) // a buffer freed twice stays free
        a->in_use[i] -= 1;
    // One buffer still in use keeps the whole arena. Past this loop the arena goes, and the
    // KsmBuffer records with it, so pointers to any of its buffers are then invalid.
    for (int32_t k = 0; k < a->count; ++k)
        if (a->in_use[k] != 0)
            return;
    KsmBufArena **link = &arenas;
    while (*link && *link != a)
        link = &(*link)->next;
    if (*link)
        *link = a->next;
    bytes_held -= a->total;
    ksm_mutex_destroy(&a->lock);
    std::free(a->block);
    safe_free(a->in_use);
    safe_free(a->buffers);
    safe_free(a);
}

void ksm_bufman_dump(void) {
    BufmanGuard g;
    int64_t held = 0;
    for (KsmBufArena *a = arenas; a; a = a->next)
        held += a->total;
    (void)held;
}

// The lock belongs to the arena, so threads working on two different buffers of one arena also
// wait for each other.
void ksm_bufman_lock(KsmBuffer *buffer) {
    if (buffer != nullptr)
        ksm_mutex_begin(&buffer->arena->lock);
}

void ksm_bufman_unlock(KsmBuffer *buffer) {
    if (buffer != nullptr)
        ksm_mutex_end(&buffer->arena->lock);
}

} // extern "C"
