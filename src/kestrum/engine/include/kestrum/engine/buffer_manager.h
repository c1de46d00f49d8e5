#pragma once
// Fixed-size buffers handed out from one-megabyte arenas, so that repeated allocation of
// image-sized buffers avoids the heap. Arenas of one buffer size hold 1,048,576 / size buffers
// (at least one); an arena is released when none of its buffers is in use.

#include <cstdint>

extern "C" {

struct KsmBufArena;

// What the caller gets: the buffer is at `address`.
struct KsmBuffer {
    KsmBufArena *arena;
    void *address;
    int64_t offset;     // in the arena's block
    uint32_t last_used; // fast_time of the last hand-out
};

// A buffer of size bytes (null for a size below 1); the calloc form is zero-filled. The process
// is aborted when an arena cannot be allocated.
KsmBuffer *ksm_bufman_alloc(int32_t size);
KsmBuffer *ksm_bufman_calloc(int32_t size);
void ksm_bufman_free(KsmBuffer *buffer);
// The lock of the buffer's arena (recursive), held while the buffer's data are read or written.
void ksm_bufman_lock(KsmBuffer *buffer);
void ksm_bufman_unlock(KsmBuffer *buffer);
// Walks the arenas under the manager's lock; reports nothing.
void ksm_bufman_dump(void);

} // extern "C"
