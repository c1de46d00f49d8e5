#include "hpgl2/rtl_encode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each compression is one walk over bitmaps of the row: which bytes equal the byte before them
// (run-length and PackBits) and which differ from the seed row (delta row). A walk either counts
// the bytes its compression would write, giving up once they reach a bound, or writes them. The
// method choice counts every enabled method against the best so far and writes only the winner.

namespace kestrum::rtl {

namespace {

constexpr size_t kNoBound = SIZE_MAX;

// A row's bitmap: bit i of word i / 64. Bits past the row are clear, and one clear word follows
// the last so that a walk may look a word ahead.
class Bits {
  public:
    const uint64_t *w = nullptr;
    size_t size = 0;

    bool at(size_t i) const { return (w[i >> 6] >> (i & 63)) & 1; }
    // The first i in [from, end) whose bit is set in the words `word_of(k)` give; end if none.
    template <typename Word> static size_t first_set(size_t from, size_t end, Word word_of) {
        if (from >= end)
            return end;
        size_t k = from >> 6;
        uint64_t word = word_of(k) & (~uint64_t{0} << (from & 63));
        for (;;) {
            if (word) {
                const size_t i = (k << 6) + static_cast<size_t>(__builtin_ctzll(word));
                return std::min(i, end);
            }
            if (((k + 1) << 6) >= end)
                return end;
            ++k;
            word = word_of(k);
        }
    }
    // The first i in [from, end) whose bit is set (or clear when Set is false); end if none.
    template <bool Set> size_t next(size_t from, size_t end) const {
        return first_set(from, end, [this](size_t k) { return Set ? w[k] : ~w[k]; });
    }
    // The first i in [from, end) where bits i + 1 and i + 2 are both set; end if none.
    size_t next_pair(size_t from, size_t end) const {
        return first_set(from, end, [this](size_t at) {
            const uint64_t a = w[at] >> 1 | w[at + 1] << 63, b = w[at] >> 2 | w[at + 1] << 62;
            return a & b;
        });
    }
};

size_t words_for(size_t size) {
    return size / 64 + 2;
}

// Bit i set where row[i] == row[i - 1] (never for i = 0).
void equal_to_previous(const uint8_t *row, size_t size, std::vector<uint64_t> &bits) {
    bits.assign(words_for(size), 0);
    size_t i = 1;
#if defined(__SSE2__)
    // Sixteen positions at a time, from the first multiple of 16 on, each word's bits in order.
    for (; i < 16 && i < size; ++i)
        if (row[i] == row[i - 1])
            bits[i >> 6] |= uint64_t{1} << (i & 63);
    for (; i + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i - 1));
        const auto m = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        bits[i >> 6] |= uint64_t{m} << (i & 63);
    }
#endif
    for (; i < size; ++i)
        if (row[i] == row[i - 1])
            bits[i >> 6] |= uint64_t{1} << (i & 63);
}

// Bit i set where row[i] != seed[i].
void differing_from(const uint8_t *row, const uint8_t *seed, size_t size,
                    std::vector<uint64_t> &bits) {
    bits.assign(words_for(size), 0);
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(seed + i));
        const auto m = static_cast<uint16_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        bits[i >> 6] |= uint64_t{m} << (i & 63);
    }
#endif
    for (; i < size; ++i)
        if (row[i] != seed[i])
            bits[i >> 6] |= uint64_t{1} << (i & 63);
}

// The walks. With Write false they only count, and stop with a count of at least `bound` as soon
// as the count reaches it; with Write true they write the bytes into `out` as well, the
// run-length and PackBits walks to the end whatever the bound, the delta row walk up to where it
// stops (never beyond where its whole row would end, and 7 bytes more).

// Pairs of (run length - 1, byte), a run at most 256 bytes long.
template <bool Write>
size_t run_length_walk(const uint8_t *row, const Bits &equal, size_t bound, uint8_t *out) {
    const size_t size = equal.size;
    if constexpr (Write) {
        size_t n = 0;
        for (size_t i = 0; i < size;) {
            const size_t end = equal.next<false>(i + 1, std::min(i + 256, size));
            out[n++] = static_cast<uint8_t>(end - i - 1);
            out[n++] = row[i];
            i = end;
        }
        return n;
    } else {
        // Runs begin where the bit is clear; a run of L bytes takes ceil(L / 256) pairs. Within
        // a word every run but the first and the last is shorter than 64 bytes.
        if (size == 0)
            return 0;
        size_t pairs = 0, start = 0;
        const size_t words = (size + 63) / 64;
        for (size_t k = 0; k < words; ++k) {
            uint64_t starts = ~equal.w[k];
            if ((k + 1) * 64 > size)
                starts &= ~uint64_t{0} >> ((k + 1) * 64 - size);
            if (k == 0)
                starts &= ~uint64_t{1}; // the first run begins at 0
            if (!starts)
                continue;
            const size_t first = k * 64 + static_cast<size_t>(__builtin_ctzll(starts));
            const size_t last = k * 64 + 63 - static_cast<size_t>(__builtin_clzll(starts));
            pairs +=
                (first - start + 255) / 256 + static_cast<size_t>(__builtin_popcountll(starts)) - 1;
            start = last;
            if (2 * pairs >= bound)
                return 2 * pairs;
        }
        pairs += (size - start + 255) / 256;
        return 2 * pairs;
    }
}

// TIFF PackBits: runs of 2 to 128 equal bytes, literals of up to 128 bytes ending before a byte
// that begins a run of three; a closing unit of zeros is left for the device to fill.
template <bool Write>
size_t packbits_walk(const uint8_t *row, const Bits &equal, size_t bound, uint8_t *out) {
    const size_t size = equal.size;
    size_t n = 0;
    size_t last_unit = 0;    // where the last unit's control byte went
    bool last_zeros = false; // the last unit is a run of zeros or a single literal zero
    for (size_t i = 0; i < size;) {
        if constexpr (!Write) {
            // The result is never below the start of the last unit.
            if (n >= bound)
                return n;
        }
        last_unit = n;
        if (i + 1 < size && equal.at(i + 1)) {
            const size_t end = equal.next<false>(i + 2, std::min(i + 128, size));
            if constexpr (Write) {
                out[n] = static_cast<uint8_t>(1 - static_cast<int>(end - i));
                out[n + 1] = row[i];
            }
            n += 2;
            last_zeros = row[i] == 0;
            i = end;
            continue;
        }
        const size_t j = equal.next_pair(i + 1, std::min(i + 128, size));
        if constexpr (Write) {
            out[n] = static_cast<uint8_t>(j - i - 1);
            memcpy(out + n + 1, row + i, j - i);
        }
        n += 1 + j - i;
        last_zeros = j - i == 1 && row[i] == 0;
        i = j;
    }
    return last_zeros ? last_unit : n;
}

// Delta row: commands of up to 8 replaced bytes, each after an offset of unchanged bytes (31 or
// more go on in bytes of 255 and a rest after the command byte); unchanged bytes at the end are
// left out. A stretch of L replaced bytes is ceil(L / 8) commands, only the first with an offset.
template <bool Write>
size_t delta_row_walk(const uint8_t *row, const Bits &differ, size_t bound, uint8_t *out) {
    const size_t size = differ.size;
    const size_t words = (size + 63) / 64;
    size_t n = 0;
    size_t done = 0; // the end of the last stretch
    size_t k = 0;
    uint64_t word = words ? differ.w[0] : 0;
    while (k < words) {
        if (!word) {
            if (n >= bound)
                return n;
            if (++k < words)
                word = differ.w[k];
            continue;
        }
        const size_t at = (k << 6) + static_cast<size_t>(__builtin_ctzll(word));
        // The stretch's end: in this word when a clear bit follows, else further on.
        const uint64_t clear = ~word & (~uint64_t{0} << (at & 63));
        const size_t end = clear ? (k << 6) + static_cast<size_t>(__builtin_ctzll(clear))
                                 : differ.next<false>(at, size);
        const size_t offset = at - done, length = end - at;
        if (clear && length <= 8 && offset < 31 && (!Write || at + 8 <= size)) {
            // The usual command: one byte, its stretch within the word.
            if constexpr (Write) {
                out[n] = static_cast<uint8_t>((length - 1) * 32 + offset);
                memcpy(out + n + 1, row + at, 8);
            }
            n += 1 + length;
            done = end;
            word &= ~uint64_t{0} << (end & 63);
            continue;
        }
        if constexpr (Write) {
            size_t i = at;
            size_t count = std::min<size_t>(length, 8);
            out[n++] = static_cast<uint8_t>((count - 1) * 32 + std::min<size_t>(offset, 31));
            if (offset >= 31) {
                size_t rest = offset - 31;
                for (; rest >= 255; rest -= 255)
                    out[n++] = 255;
                out[n++] = static_cast<uint8_t>(rest);
            }
            for (;;) {
                // Eight bytes are copied whenever the row holds them: the buffer has room.
                if (i + 8 <= size)
                    memcpy(out + n, row + i, 8);
                else
                    memcpy(out + n, row + i, count);
                n += count;
                i += count;
                if (i == end)
                    break;
                count = std::min<size_t>(end - i, 8);
                out[n++] = static_cast<uint8_t>((count - 1) * 32);
            }
        } else {
            n += length + (length + 7) / 8 + (offset >= 31 ? 1 + (offset - 31) / 255 : 0);
        }
        done = end;
        if (end >= size)
            break;
        if ((end >> 6) != k) {
            if (n >= bound)
                return n;
            k = end >> 6;
            word = differ.w[k];
        }
        word &= ~uint64_t{0} << (end & 63);
    }
    return n;
}

struct Bitmaps {
    std::vector<uint64_t> equal, differ;
};

Bitmaps &bitmaps() {
    thread_local Bitmaps b;
    return b;
}

Bits equal_bits(const uint8_t *row, size_t size) {
    auto &v = bitmaps().equal;
    equal_to_previous(row, size, v);
    return {v.data(), size};
}

Bits differ_bits(const uint8_t *row, const uint8_t *seed, size_t size) {
    auto &v = bitmaps().differ;
    differing_from(row, seed, size, v);
    return {v.data(), size};
}

} // namespace

size_t encode_run_length(const uint8_t *row, size_t size, uint8_t *out) {
    return run_length_walk<true>(row, equal_bits(row, size), kNoBound, out);
}

size_t encode_packbits(const uint8_t *row, size_t size, uint8_t *out) {
    return packbits_walk<true>(row, equal_bits(row, size), kNoBound, out);
}

size_t encode_delta_row(const uint8_t *row, const uint8_t *seed, size_t size, uint8_t *out) {
    return delta_row_walk<true>(row, differ_bits(row, seed, size), kNoBound, out);
}

Choice choose_method(const uint8_t *row, const uint8_t *seed, size_t size, const bool enabled[4],
                     int current, uint8_t *out) {
    // The shortest, a tie going to the lower method. Delta row, the usual winner, is counted
    // first so that the others can give up early.
    Choice best{0, row, size};
    size_t best_cost = size + (current != 0 ? 2 : 0);
    Bits equal, differ;
    if (enabled[1] || enabled[2])
        equal = equal_bits(row, size);
    if (enabled[3])
        differ = differ_bits(row, seed, size);
    for (const int method : {3, 2, 1}) {
        if (!enabled[method])
            continue;
        const size_t announce = method != 3 && current != method ? 2 : 0;
        // The method wins when its count plus its announcement is below the best cost, or equal
        // to it when the best so far is a higher method.
        const size_t limit = best_cost + (method < best.method ? 1 : 0);
        if (limit <= announce)
            continue;
        const size_t bound = limit - announce;
        // Delta row, the first counted, is written as it is counted: it needs no second walk
        // when it stays the best.
        const size_t count = method == 3   ? delta_row_walk<true>(row, differ, bound, out)
                             : method == 2 ? packbits_walk<false>(row, equal, bound, nullptr)
                                           : run_length_walk<false>(row, equal, bound, nullptr);
        if (count < bound) {
            best = {method, out, count};
            best_cost = count + announce;
        }
    }
    switch (best.method) {
    case 1:
        run_length_walk<true>(row, equal, kNoBound, out);
        break;
    case 2:
        packbits_walk<true>(row, equal, kNoBound, out);
        break;
    default:
        break;
    }
    return best;
}

} // namespace kestrum::rtl
