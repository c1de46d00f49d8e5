// The engine context's memory pool and its recycled run-length segments. Nothing allocated here
// is freed one by one, except through pe_free; the whole pool goes at close.

#include "init_alg.h"
#include "pe_context.h"

#include "kestrum/platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

using kestrum::engine::PoolBlock;
using kestrum::engine::SegNode;

namespace {

// A pool block is its list entry followed by the caller's memory, aligned for any type.
constexpr size_t kHeader = (sizeof(PoolBlock) + alignof(std::max_align_t) - 1) /
                           alignof(std::max_align_t) * alignof(std::max_align_t);

// malloc_or_die clears what it returns, so both pe_malloc forms give cleared memory.
void *pool_block(pe_context *context, size_t size) {
    if (size == 0)
        size = 1;
    if (size > UINT32_MAX - kHeader) {
        // Not a shortage but a size no block can have: an open or a read that asks for it is
        // abandoned with the message, and the program goes on.
        if (context->guard)
            alg_error_fatal(context, "Could not allocate memory for the processing engine");
        Fatal("Could not allocate memory for the processing engine");
    }
    auto *b = static_cast<PoolBlock *>(malloc_or_die(static_cast<uint32_t>(kHeader + size)));
    b->data = reinterpret_cast<char *>(b) + kHeader;
    b->next = context->pool_blocks;
    context->pool_blocks = b;
    return b->data;
}

} // namespace

namespace kestrum::engine {

void release_pool(pe_context *context) {
    for (PoolBlock *b = context->pool_blocks; b != nullptr;) {
        PoolBlock *next = b->next;
        safe_free(b);
        b = next;
    }
    context->pool_blocks = nullptr;
    for (PoolBlock *b = context->pool_extra; b != nullptr;) {
        PoolBlock *next = b->next;
        safe_free(b->data);
        safe_free(b);
        b = next;
    }
    context->pool_extra = nullptr;
}

void release_segments(pe_context *context) {
    for (SegNode **list : {&context->spare_segments, &context->live_segments}) {
        for (SegNode *n = *list; n != nullptr;) {
            SegNode *next = n->next;
            safe_free(n);
            n = next;
        }
        *list = nullptr;
    }
}

} // namespace kestrum::engine

extern "C" {

void *pe_malloc(pe_context *context, size_t size) {
    return pool_block(context, size);
}

void *pe_malloc_noclear(pe_context *context, size_t size) {
    return pool_block(context, size);
}

void pe_addmem(pe_context *context, void *block) {
    auto *e = static_cast<PoolBlock *>(malloc_or_die(sizeof(PoolBlock)));
    e->data = block;
    e->next = context->pool_extra;
    context->pool_extra = e;
}

char *pe_strsave(pe_context *context, const char *text) {
    if (text == nullptr)
        text = "";
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(pe_malloc_noclear(context, n));
    std::memcpy(copy, text, n);
    return copy;
}

void pe_free(pe_context *context, void *block) {
    if (block == nullptr)
        return;
    for (PoolBlock **p = &context->pool_blocks; *p != nullptr; p = &(*p)->next)
        if ((*p)->data == block) {
            PoolBlock *b = *p;
            *p = b->next;
            safe_free(b);
            return;
        }
    for (PoolBlock **p = &context->pool_extra; *p != nullptr; p = &(*p)->next)
        if ((*p)->data == block) {
            PoolBlock *b = *p;
            *p = b->next;
            safe_free(b->data);
            safe_free(b);
            return;
        }
}

RasterLineSeg *pe_create_rlseg(pe_context *context, int32_t first, int32_t last) {
    SegNode *n = context->spare_segments;
    if (n != nullptr)
        context->spare_segments = n->next;
    else
        n = static_cast<SegNode *>(malloc_or_die(sizeof(SegNode)));
    n->previous = nullptr;
    n->next = context->live_segments;
    if (n->next != nullptr)
        n->next->previous = n;
    context->live_segments = n;
    n->seg.next = nullptr;
    n->seg.start_cell = first;
    n->seg.end_cell = last;
    return &n->seg;
}

void pe_free_rlseg(pe_context *context, RasterLineSeg **segment) {
    if (segment == nullptr || *segment == nullptr)
        return;
    auto *n =
        reinterpret_cast<SegNode *>(reinterpret_cast<char *>(*segment) - offsetof(SegNode, seg));
    if (n->previous != nullptr)
        n->previous->next = n->next;
    else
        context->live_segments = n->next;
    if (n->next != nullptr)
        n->next->previous = n->previous;
    n->previous = nullptr;
    n->seg.next = nullptr;
    n->seg.start_cell = n->seg.end_cell = -1;
    n->next = context->spare_segments;
    context->spare_segments = n;
    *segment = nullptr;
}

} // extern "C"
