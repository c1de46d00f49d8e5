// Large blocks: mapped in huge pages from 2 MiB, from the heap below, each after a header that
// says which. Freed mappings wait in a small store for the next request they fit.
#include "kestrum/platform/large_block.h"

#include "kestrum/platform/memory.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Before each block; 16 bytes, so that the block is aligned as malloc aligns.
struct alignas(16) Header {
    size_t mapped; // the bytes of the block's own mapping (header included); 0 for the heap
    size_t room;   // the bytes the block may use
};
static_assert(sizeof(Header) == 16);

// A mapping of length bytes (a multiple of the huge page) that begins on a huge page, asked for
// in huge pages, or null.
void *huge_mapping(size_t length) {
    if (length > SIZE_MAX - kHugePage)
        return nullptr;
    const size_t span = length + kHugePage; // room to align the start
    void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    if (const size_t tail = start + span - (aligned + length); tail > 0)
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    auto *block = reinterpret_cast<void *>(aligned);
    (void)madvise(block, length, MADV_HUGEPAGE); // a hint: without it the block has small pages
    return block;
}

// The mappings freed last, kept mapped for the next request they fit: at most kKeptBlocks of
// them and kKeptBytes in all.
constexpr size_t kKeptBlocks = 8;
constexpr size_t kKeptBytes = size_t{64} << 20;

struct KeptMappings {
    std::mutex lock;
    Header *blocks[kKeptBlocks] = {}; // oldest first
    size_t count = 0;
    size_t bytes = 0;

    // Takes the i-th kept mapping out of the store; the lock is held.
    Header *remove(size_t i) {
        Header *h = blocks[i];
        for (size_t j = i + 1; j < count; ++j)
            blocks[j - 1] = blocks[j];
        --count;
        bytes -= h->mapped;
        return h;
    }

    // The smallest kept mapping of length bytes at least and twice that at most, or null.
    Header *take(size_t length) {
        std::lock_guard<std::mutex> hold(lock);
        size_t best = count;
        for (size_t i = 0; i < count; ++i)
            if (blocks[i]->mapped >= length && blocks[i]->mapped / 2 <= length &&
                (best == count || blocks[i]->mapped < blocks[best]->mapped))
                best = i;
        if (best == count)
            return nullptr;
        return remove(best);
    }

    // Keeps h, giving back the oldest mappings beyond the bounds (h itself when it alone is
    // beyond them).
    void keep(Header *h) {
        if (h->mapped > kKeptBytes) {
            munmap(h, h->mapped);
            return;
        }
        Header *gone[kKeptBlocks];
        size_t n_gone = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            while (count > 0 && (count == kKeptBlocks || bytes + h->mapped > kKeptBytes))
                gone[n_gone++] = remove(0);
            blocks[count++] = h;
            bytes += h->mapped;
        }
        for (size_t i = 0; i < n_gone; ++i)
            munmap(gone[i], gone[i]->mapped);
    }
};

KeptMappings &kept_mappings() {
    static KeptMappings *kept = new KeptMappings; // lives on after exit for late frees
    return *kept;
}

Header *header_of(const void *block) {
    return reinterpret_cast<Header *>(const_cast<char *>(static_cast<const char *>(block)) -
                                      sizeof(Header));
}

} // namespace

extern "C" {

void *large_block(size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(Header) - kHugePage) {
        char message[100];
        std::snprintf(message, sizeof message, "Could not allocate %zu bytes", bytes);
        Fatal(message);
    }
    const size_t total = bytes + sizeof(Header);
    if (total >= kHugePage) {
        const size_t length = (total + kHugePage - 1) & ~(kHugePage - 1);
        if (Header *h = kept_mappings().take(length)) {
            h->room = h->mapped - sizeof(Header);
            return h + 1;
        }
        if (void *mapping = huge_mapping(length)) {
            auto *h = static_cast<Header *>(mapping);
            h->mapped = length;
            h->room = length - sizeof(Header);
            return h + 1;
        }
    }
    auto *h = static_cast<Header *>(malloc_or_die(total));
    h->mapped = 0;
    h->room = bytes;
    return h + 1;
}

void *large_block_array(size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        char message[100];
        std::snprintf(message, sizeof message, "Could not allocate %zu items of %zu bytes", count,
                      size);
        Fatal(message);
    }
    return large_block(bytes);
}

size_t large_block_room(const void *block) {
    return block ? header_of(block)->room : 0;
}

void large_block_free(void *block) {
    if (!block)
        return;
    Header *h = header_of(block);
    if (h->mapped > 0)
        kept_mappings().keep(h);
    else
        safe_free(h);
}

void large_block_advise(void *block, size_t bytes) {
    if (!block || bytes < 2 * kHugePage)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    const uintptr_t end = (start + bytes) & ~(uintptr_t{kHugePage} - 1);
    if (end > first)
        (void)madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

} // extern "C"
