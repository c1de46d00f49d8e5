// The fill patterns of vector overlays: each stipple row from the pattern's four words, the
// pattern's row r taking the half of a word that r mod 8 names, repeated, little-endian.
#include "surface.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(FillPatterns, RowsFromTheirWords) {
    const struct {
        int number;
        uint32_t w[4];
    } cases[] = {
        {3, {0x80800000, 0x00000000, 0x08080000, 0x00000000}},
        {8, {0x01010202, 0x04040808, 0x10102020, 0x40408080}},
        {16, {0x22221717, 0x8F8F4747, 0x22227474, 0xF8F87171}},
        {17, {0x01010202, 0x0C0C3030, 0x48488484, 0x03030101}},
        {19, {0x80808080, 0xE3E31414, 0x08080808, 0x3E3E4141}},
        {25, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}, // no such pattern: solid
    };
    for (const auto &c : cases) {
        const uint8_t *mask = ksm3d_fill_pattern(c.number);
        for (int r = 0; r < 32; ++r) {
            // Row 7 of every eight is the high half of the first word, row 0 the low of the last.
            const int k = 7 - r % 8;
            const uint32_t word = c.w[k / 2];
            const uint32_t half = k % 2 == 0 ? word >> 16 : word & 0xFFFF;
            const uint32_t row = half << 16 | half;
            const uint32_t got = uint32_t(mask[4 * r]) | uint32_t(mask[4 * r + 1]) << 8 |
                                 uint32_t(mask[4 * r + 2]) << 16 | uint32_t(mask[4 * r + 3]) << 24;
            EXPECT_EQ(got, row) << "pattern " << c.number << " row " << r;
        }
    }
}

} // namespace
