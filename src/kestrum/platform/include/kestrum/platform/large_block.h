#pragma once
// Blocks for the large arrays of a list that may hold hundreds of thousands of items. A block of
// 2 MiB or more is mapped on its own and asked for in huge pages, so that filling it costs one
// page fault per 2 MiB instead of one per 4 KiB; a smaller one comes from the heap. As the heap
// keeps what is freed for the next request, a freed mapped block is kept for reuse (at most
// 8 blocks and 64 MiB in all, the ones freed last; the rest go back to the system at once), so
// that loading a large list again finds its memory mapped and does not have the system clear it
// again. A block's contents are undefined, as malloc's are; one that cannot be had ends the
// process, as malloc_or_die does (a block the system will not map comes from the heap).
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

extern "C" {
void *large_block(size_t bytes);
// count items of size bytes; a product that does not fit ends the process.
void *large_block_array(size_t count, size_t size);
// The bytes the block may use: those asked for, or more when its mapping has room to spare.
size_t large_block_room(const void *block);
// Null-tolerant; safe from any thread.
void large_block_free(void *block);
// For a block from the heap (one that its owner frees with free) about to be filled: asks that
// the huge pages wholly inside it be backed as huge pages when first touched. A hint, for blocks
// of 4 MiB or more; a smaller one is left as it is.
void large_block_advise(void *block, size_t bytes);
}

namespace kestrum {

// An array of trivially copyable items in a large block; items a resize adds are zero.
template <typename T> class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied and cleared as bytes");

  public:
    LargeArray() = default;
    LargeArray(const LargeArray &) = delete;
    LargeArray &operator=(const LargeArray &) = delete;
    ~LargeArray() { large_block_free(items_); }

    T *data() { return items_; }
    const T *data() const { return items_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    T &operator[](size_t i) { return items_[i]; }
    const T &operator[](size_t i) const { return items_[i]; }

    // Room for n items, those in use kept.
    void reserve(size_t n) {
        if (n <= capacity_)
            return;
        T *grown = static_cast<T *>(large_block_array(n, sizeof(T)));
        if (size_ > 0)
            std::memcpy(static_cast<void *>(grown), items_, size_ * sizeof(T));
        large_block_free(items_);
        items_ = grown;
        capacity_ = large_block_room(grown) / sizeof(T);
    }
    // n items in use, new ones zero. The room grows by half at least, so that items added a few
    // at a time cost linear time.
    void resize(size_t n) {
        grow_to(n);
        if (n > size_)
            std::memset(static_cast<void *>(items_ + size_), 0, (n - size_) * sizeof(T));
        size_ = n;
    }
    void append(const T *items, size_t n) {
        grow_to(size_ + n);
        std::memcpy(static_cast<void *>(items_ + size_), items, n * sizeof(T));
        size_ += n;
    }
    void swap(LargeArray &other) noexcept {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

  private:
    // Room for n items, by half as much again at least.
    void grow_to(size_t n) {
        if (n > capacity_)
            reserve(n > capacity_ + capacity_ / 2 ? n : capacity_ + capacity_ / 2);
    }

    T *items_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace kestrum
