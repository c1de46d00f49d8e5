// Buffers from one-megabyte arenas.

#include "engine/raster/buffer_manager_state.h"
#include "kestrum/engine/buffer_manager.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using kestrum::engine::bufman_arena_count;
using kestrum::engine::bufman_bytes_held;

TEST(BufferManager, ArenasOfOneSizeFillThenOpenAnotherAndAreReleased) {
    const int arenas = bufman_arena_count();
    const int64_t held = bufman_bytes_held();
    std::vector<KsmBuffer *> first;
    for (int i = 0; i < 349; ++i)
        first.push_back(ksm_bufman_alloc(3000));
    EXPECT_EQ(bufman_arena_count(), arenas + 1);
    EXPECT_EQ(bufman_bytes_held(), held + 349 * 3000);
    std::set<void *> addresses;
    for (KsmBuffer *b : first) {
        EXPECT_EQ(b->arena, first[0]->arena);
        addresses.insert(b->address);
        std::memset(b->address, 0xAB, 3000); // every buffer is writable in full (sanitizers)
    }
    EXPECT_EQ(addresses.size(), 349u);
    KsmBuffer *next = ksm_bufman_alloc(3000); // the 350th
    EXPECT_NE(next->arena, first[0]->arena);
    EXPECT_EQ(bufman_arena_count(), arenas + 2);
    // A freed buffer is handed out again, and the zero-filled form clears it.
    void *again = first[10]->address;
    ksm_bufman_free(first[10]);
    KsmBuffer *z = ksm_bufman_calloc(3000);
    EXPECT_EQ(z->address, again);
    EXPECT_EQ(static_cast<unsigned char *>(z->address)[2999], 0);
    first[10] = z;
    // Buffers of another size never share an arena of this one.
    KsmBuffer *other = ksm_bufman_alloc(5000);
    EXPECT_NE(other->arena, first[0]->arena);
    EXPECT_NE(other->arena, next->arena);
    ksm_bufman_dump();
    for (KsmBuffer *b : first)
        ksm_bufman_free(b);
    EXPECT_EQ(bufman_arena_count(), arenas + 2);
    ksm_bufman_free(next);
    ksm_bufman_free(other);
    EXPECT_EQ(bufman_arena_count(), arenas);
    EXPECT_EQ(bufman_bytes_held(), held);
}

TEST(BufferManager, SizesBeyondAnArenaAndInvalidSizes) {
    KsmBuffer *big = ksm_bufman_calloc(3 << 20); // one buffer per arena
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(big->address)[(3 << 20) - 1], 0);
    KsmBuffer *big2 = ksm_bufman_alloc(3 << 20);
    EXPECT_NE(big2->arena, big->arena);
    ksm_bufman_free(big);
    ksm_bufman_free(big2);
    EXPECT_EQ(ksm_bufman_alloc(0), nullptr);
    EXPECT_EQ(ksm_bufman_alloc(-5), nullptr);
}

// One lock per arena, taken through any of its buffers, recursive for its holder.
TEST(BufferManager, ArenaLockIsSharedByItsBuffersAndNests) {
    ksm_thread_init();
    KsmBuffer *a = ksm_bufman_alloc(4096);
    KsmBuffer *b = ksm_bufman_alloc(4096); // the same arena
    ASSERT_EQ(a->arena, b->arena);
    ksm_bufman_lock(a);
    ksm_bufman_lock(b); // the holder may take it again
    std::atomic<bool> taken{false};
    std::thread other([&] {
        ksm_bufman_lock(b);
        taken = true;
        ksm_bufman_unlock(b);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken);
    ksm_bufman_unlock(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken); // still held once
    ksm_bufman_unlock(a);
    other.join();
    EXPECT_TRUE(taken);
    ksm_bufman_free(a);
    ksm_bufman_free(b);
}

} // namespace
