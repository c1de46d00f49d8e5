#include "kestrum/platform/large_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

bool all_zero(const unsigned char *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Whether the page at block's header is still mapped.
bool mapped(const void *block) {
    unsigned char resident = 0;
    return mincore(const_cast<char *>(static_cast<const char *>(block)) - 16, 4096, &resident) == 0;
}

} // namespace

// Below 2 MiB (the header's 16 bytes included) a block is the heap's, with just the room asked
// for; from there it has a mapping of its own, of whole huge pages beginning on one.
TEST(LargeBlock, BlocksAreWritableAndMappedFromTwoMebibytes) {
    const struct {
        size_t bytes;
        bool mapped;
    } cases[] = {{0, false},
                 {100, false},
                 {kHugePage - 17, false},
                 {kHugePage - 16, true},
                 {3 * kHugePage, true},
                 {5 * kHugePage + 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        auto *block = static_cast<unsigned char *>(large_block(c.bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        const size_t room = large_block_room(block);
        EXPECT_GE(room, c.bytes);
        if (c.mapped) {
            EXPECT_EQ((room + 16) % kHugePage, 0u);
            EXPECT_EQ((reinterpret_cast<uintptr_t>(block) - 16) % kHugePage, 0u);
        } else {
            EXPECT_EQ(room, c.bytes);
        }
        if (room > 0) {
            std::memset(block, 0xA5, room);
            EXPECT_EQ(block[room - 1], 0xA5);
        }
        large_block_free(block);
    }
    large_block_free(nullptr);
    EXPECT_EQ(large_block_room(nullptr), 0u);

    // The hint leaves a heap block's contents and size as they were.
    const size_t bytes = 5 * kHugePage + 100;
    auto *heap = static_cast<unsigned char *>(std::malloc(bytes));
    ASSERT_NE(heap, nullptr);
    std::memset(heap, 7, bytes);
    large_block_advise(heap, bytes);
    large_block_advise(heap, 100);
    large_block_advise(nullptr, bytes);
    EXPECT_EQ(heap[0], 7);
    EXPECT_EQ(heap[bytes - 1], 7);
    std::free(heap);
}

// Items survive growth from the heap into a mapping; items a resize adds are zero, also where
// a shrink dropped items before.
TEST(LargeBlock, ArrayKeepsItemsAndAddsZeroItems) {
    kestrum::LargeArray<uint64_t> items;
    EXPECT_EQ(items.size(), 0u);
    std::vector<uint64_t> want;
    for (uint64_t i = 0; i < 600000; ++i) { // 4.8 MB: past the heap into a mapping
        const uint64_t value = i * 2654435761u + 1;
        items.append(&value, 1);
        want.push_back(value);
    }
    ASSERT_EQ(items.size(), want.size());
    EXPECT_EQ(std::memcmp(items.data(), want.data(), want.size() * sizeof(uint64_t)), 0);
    EXPECT_GE(items.capacity(), items.size());

    for (size_t n : {size_t{100}, size_t{10}}) {
        items.resize(n);
        items.resize(700000);
        EXPECT_EQ(items[n - 1], want[n - 1]);
        for (size_t i = n; i < 700000; i += 997)
            ASSERT_EQ(items[i], 0u) << n << " " << i;
        EXPECT_EQ(items[699999], 0u);
    }

    kestrum::LargeArray<uint64_t> small;
    small.resize(3);
    EXPECT_EQ(small[2], 0u);
    small[2] = 5;
    small.swap(items);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2], 5u);
    EXPECT_EQ(small.size(), 700000u);
    small.resize(0);
    small.reserve(4);
    EXPECT_EQ(small.size(), 0u);
}

// A freed mapping comes back, as it was left, for the next request it fits (an array sized in
// it still has zero items); the 8 freed last and at most 64 MiB are kept, the rest unmapped.
TEST(LargeBlock, FreedMappingsAreReusedWithinBounds) {
    const size_t bytes = 3 * kHugePage;
    auto *block = static_cast<unsigned char *>(large_block(bytes));
    std::memset(block, 0x5A, bytes);
    large_block_free(block);
    auto *again = static_cast<unsigned char *>(large_block(bytes));
    EXPECT_EQ(again, block);
    EXPECT_EQ(again[bytes - 1], 0x5A);
    EXPECT_GE(large_block_room(again), bytes);
    large_block_free(again);
    {
        kestrum::LargeArray<unsigned char> items;
        items.resize(bytes);
        EXPECT_EQ(items.data(), block);
        EXPECT_TRUE(all_zero(items.data(), bytes));
    }

    // Nine blocks freed: the first is given back by the count, the others are kept.
    std::vector<void *> blocks;
    for (int i = 0; i < 9; ++i)
        blocks.push_back(large_block(2 * kHugePage)); // 6 MiB mapped
    for (void *b : blocks) {
        std::memset(b, 1, 2 * kHugePage);
        large_block_free(b);
    }
    EXPECT_FALSE(mapped(blocks[0]));
    for (int i = 1; i < 9; ++i)
        EXPECT_TRUE(mapped(blocks[static_cast<size_t>(i)])) << i;

    // By the bytes: two blocks of 40 MiB are not kept together, one of more than 64 MiB never.
    void *first = large_block(size_t{40} << 20), *second = large_block(size_t{40} << 20);
    void *huge = large_block(size_t{65} << 20);
    large_block_free(first);
    EXPECT_TRUE(mapped(first));
    large_block_free(second);
    EXPECT_FALSE(mapped(first));
    EXPECT_TRUE(mapped(second));
    large_block_free(huge);
    EXPECT_FALSE(mapped(huge));
    // A small request does not take a kept block twice its size or more.
    void *small = large_block(kHugePage);
    EXPECT_NE(small, second);
    large_block_free(small);
}
