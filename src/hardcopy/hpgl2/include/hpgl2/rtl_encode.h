#pragma once
// The row compressions of HP RTL: 0 the row as it is, 1 run-length pairs, 2 TIFF PackBits,
// 3 delta row against the seed row (the row before, as the device holds it). Each encoder writes
// into `out`, which holds at least 2 * size + 128 bytes (enough for every row), and returns the
// number of bytes written.

#include <cstddef>
#include <cstdint>

namespace kestrum::rtl {

size_t encode_run_length(const uint8_t *row, size_t size, uint8_t *out);
size_t encode_packbits(const uint8_t *row, size_t size, uint8_t *out);
size_t encode_delta_row(const uint8_t *row, const uint8_t *seed, size_t size, uint8_t *out);

// The bytes an encoder output buffer needs for rows of `size` bytes.
constexpr size_t encoded_capacity(size_t size) {
    return 2 * size + 128;
}

struct Choice {
    int method = 0;
    const uint8_t *data = nullptr; // the row itself for method 0, else `out`
    size_t count = 0;
};

// The shortest encoding of a row among method 0 and the enabled methods 1 to 3 (enabled[1..3]):
// announcing a method other than `current` costs 2 bytes for methods 0 to 2 and nothing for 3;
// ties keep the lower method. Only the chosen one is written, into `out`; the others are counted
// until they cannot win. `out` holds encoded_capacity(size) bytes.
Choice choose_method(const uint8_t *row, const uint8_t *seed, size_t size, const bool enabled[4],
                     int current, uint8_t *out);

} // namespace kestrum::rtl
