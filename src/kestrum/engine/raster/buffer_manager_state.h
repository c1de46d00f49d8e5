#pragma once
// What the buffer manager holds, for its tests.
#include <cstdint>

namespace kestrum::engine {
int64_t bufman_bytes_held();
int bufman_arena_count();
} // namespace kestrum::engine
