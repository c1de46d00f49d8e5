#include "hpgl2/rtl_encode.h"

#include <algorithm>
#include <utility>

namespace kestrum::rtl {

size_t encode_run_length(const uint8_t *row, size_t size, uint8_t *out) {
    size_t n = 0;
    for (size_t i = 0; i < size;) {
        size_t run = 1;
        while (i + run < size && run < 256 && row[i + run] == row[i])
            ++run;
        out[n++] = static_cast<uint8_t>(run - 1);
        out[n++] = row[i];
        i += run;
    }
    return n;
}

size_t encode_packbits(const uint8_t *row, size_t size, uint8_t *out) {
    size_t n = 0;
    size_t last_unit = 0;    // where the last unit's control byte went
    bool last_zeros = false; // the last unit is a run of zeros or a single literal zero
    for (size_t i = 0; i < size;) {
        last_unit = n;
        if (i + 1 < size && row[i + 1] == row[i]) {
            size_t run = 2;
            while (i + run < size && run < 128 && row[i + run] == row[i])
                ++run;
            out[n++] = static_cast<uint8_t>(1 - static_cast<int>(run));
            out[n++] = row[i];
            last_zeros = row[i] == 0;
            i += run;
            continue;
        }
        // A literal ends before a byte that begins a run of three equal bytes.
        size_t j = i + 1;
        while (j < size && j - i < 128 &&
               !(j + 2 < size && row[j] == row[j + 1] && row[j] == row[j + 2]))
            ++j;
        out[n++] = static_cast<uint8_t>(j - i - 1);
        std::copy(row + i, row + j, out + n);
        n += j - i;
        last_zeros = j - i == 1 && row[i] == 0;
        i = j;
    }
    // The device fills a short row with zeros: a closing unit of zeros need not be sent.
    return last_zeros ? last_unit : n;
}

size_t encode_delta_row(const uint8_t *row, const uint8_t *seed, size_t size, uint8_t *out) {
    size_t n = 0;
    for (size_t i = 0;;) {
        size_t offset = 0;
        while (i < size && row[i] == seed[i]) {
            ++i;
            ++offset;
        }
        if (i == size)
            return n;
        size_t count = 1;
        while (count < 8 && i + count < size && row[i + count] != seed[i + count])
            ++count;
        out[n++] = static_cast<uint8_t>((count - 1) * 32 + std::min<size_t>(offset, 31));
        if (offset >= 31) {
            size_t rest = offset - 31;
            for (; rest >= 255; rest -= 255)
                out[n++] = 255;
            out[n++] = static_cast<uint8_t>(rest);
        }
        std::copy(row + i, row + i + count, out + n);
        n += count;
        i += count;
    }
}

Choice choose_method(const uint8_t *row, const uint8_t *seed, size_t size, const bool enabled[4],
                     int current, uint8_t *out, uint8_t *scratch) {
    Choice best{0, row, size};
    size_t best_cost = size + (current != 0 ? 2 : 0);
    // The candidate is encoded into `scratch`; a better one swaps buffers with `out`.
    const auto consider = [&](int method, size_t count, size_t cost) {
        if (cost < best_cost) {
            best_cost = cost;
            best = {method, scratch, count};
            std::swap(out, scratch);
        }
    };
    if (enabled[1]) {
        const size_t c = encode_run_length(row, size, scratch);
        consider(1, c, c + (current != 1 ? 2 : 0));
    }
    if (enabled[2]) {
        const size_t c = encode_packbits(row, size, scratch);
        consider(2, c, c + (current != 2 ? 2 : 0));
    }
    if (enabled[3]) {
        const size_t c = encode_delta_row(row, seed, size, scratch);
        consider(3, c, c);
    }
    return best;
}

} // namespace kestrum::rtl
