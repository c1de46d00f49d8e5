#pragma once
// One-bit device planes: dot x is byte x / 8, bit 7 - (x mod 8), the first dot the most
// significant bit.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrum::hc {

inline void set_dot(uint8_t *plane, size_t x) {
    plane[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

inline size_t plane_size(int64_t dots) {
    return static_cast<size_t>((dots + 7) / 8);
}

// Bytes from..to of a plane as literal runs of a run-length form (TIFF PackBits, the ESC printers'
// planes, PCL's mode 2): count - 1 and at most 128 bytes each, appended at out[n].
inline void put_literal(const uint8_t *plane, size_t from, size_t to, uint8_t *out, size_t &n) {
    for (; to - from > 128; from += 128) {
        out[n++] = 0x7f;
        memcpy(out + n, plane + from, 128);
        n += 128;
    }
    if (to > from) {
        out[n++] = static_cast<uint8_t>(to - from - 1);
        memcpy(out + n, plane + from, to - from);
        n += to - from;
    }
}

} // namespace kestrum::hc
