// Rows and seed rows of any content through the four HP RTL row encodings and the method choice:
// every encoding stays inside the encoder's buffer (allocated at exactly its capacity) and
// decodes back to the row; the chosen one is never longer than the row and its announcement.
#include "hpgl2/rtl_encode.h"
#include "rtl_decode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rtl = kestrum::rtl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t flags = data[0];
    const size_t row_size = (static_cast<size_t>(data[1]) << 8 | data[2]) % 4096;
    data += 3;
    size -= 3;
    // The row from the first half of the rest, the seed from the second, each repeated.
    std::vector<uint8_t> row(row_size), seed(row_size);
    const size_t half = size / 2;
    for (size_t i = 0; i < row_size; ++i) {
        row[i] = half ? data[i % half] : 0;
        seed[i] = size - half ? data[half + i % (size - half)] : 0;
    }
    const size_t capacity = rtl::encoded_capacity(row_size);
    std::vector<uint8_t> out(capacity);

    const auto round_trip = [&](int method, size_t n) {
        if (n > capacity)
            __builtin_trap();
        std::vector<uint8_t> back = seed;
        const uint8_t *bytes = method == 0 ? row.data() : out.data();
        if (!rtl_test::decode_row(method, bytes, n, back) || back != row)
            __builtin_trap();
    };
    round_trip(0, row_size);
    round_trip(1, rtl::encode_run_length(row.data(), row_size, out.data()));
    round_trip(2, rtl::encode_packbits(row.data(), row_size, out.data()));
    round_trip(3, rtl::encode_delta_row(row.data(), seed.data(), row_size, out.data()));

    const bool enabled[4] = {false, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
    const int current = (flags >> 3) % 4;
    const rtl::Choice c =
        rtl::choose_method(row.data(), seed.data(), row_size, enabled, current, out.data());
    if (c.count > row_size + 2 || (c.method != 0 && !enabled[c.method]))
        __builtin_trap();
    std::vector<uint8_t> back = seed;
    if (!rtl_test::decode_row(c.method, c.data, c.count, back) || back != row)
        __builtin_trap();
    return 0;
}
