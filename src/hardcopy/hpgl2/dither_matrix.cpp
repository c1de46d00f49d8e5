// The row entry's 16 x 16 threshold matrix: its first row is fixed (the thresholds the writer
// has always used); the other rows take the remaining thresholds in the order of a 16 x 16 Bayer
// matrix, so that the whole is a permutation of 0 to 255 (a flat grey inks its share of every
// block) with the dots dispersed.

#include "hpgl2/hpgl2.h"

#include <array>

namespace kestrum::hpgl2 {

namespace {

constexpr std::array<uint8_t, 256> build() {
    std::array<int, 256> bayer{};
    bayer[0] = 0;
    for (int n = 1; n < 16; n *= 2) {
        std::array<int, 256> next{};
        constexpr int quadrant[2][2] = {{0, 2}, {3, 1}};
        for (int i = 0; i < 2 * n; ++i)
            for (int j = 0; j < 2 * n; ++j)
                next[i * 16 + j] = 4 * bayer[(i % n) * 16 + j % n] + quadrant[i / n][j / n];
        bayer = next;
    }
    constexpr uint8_t first[16] = {251, 235, 107, 11, 79, 39, 75, 203,
                                   252, 236, 108, 12, 80, 40, 76, 204};
    std::array<uint8_t, 256> m{};
    bool used[256] = {};
    for (int j = 0; j < 16; ++j) {
        m[j] = first[j];
        used[first[j]] = true;
    }
    int value = 0;
    for (int rank = 0; rank < 256; ++rank)
        for (int p = 16; p < 256; ++p)
            if (bayer[p] == rank) {
                while (used[value])
                    ++value;
                used[value] = true;
                m[p] = static_cast<uint8_t>(value);
            }
    return m;
}

constexpr std::array<uint8_t, 256> kMatrix = build();

} // namespace

const uint8_t kDitherMatrix16[256] = {
#define ROW(r)                                                                                     \
    kMatrix[r * 16 + 0], kMatrix[r * 16 + 1], kMatrix[r * 16 + 2], kMatrix[r * 16 + 3],            \
        kMatrix[r * 16 + 4], kMatrix[r * 16 + 5], kMatrix[r * 16 + 6], kMatrix[r * 16 + 7],        \
        kMatrix[r * 16 + 8], kMatrix[r * 16 + 9], kMatrix[r * 16 + 10], kMatrix[r * 16 + 11],      \
        kMatrix[r * 16 + 12], kMatrix[r * 16 + 13], kMatrix[r * 16 + 14], kMatrix[r * 16 + 15]
    ROW(0), ROW(1), ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),
    ROW(8), ROW(9), ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15),
#undef ROW
};

} // namespace kestrum::hpgl2
