#pragma once
// One-bit device planes: dot x is byte x / 8, bit 7 - (x mod 8), the first dot the most
// significant bit.

#include <cstddef>
#include <cstdint>

namespace kestrum::hc {

inline void set_dot(uint8_t *plane, size_t x) {
    plane[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

inline size_t plane_size(int64_t dots) {
    return static_cast<size_t>((dots + 7) / 8);
}

} // namespace kestrum::hc
