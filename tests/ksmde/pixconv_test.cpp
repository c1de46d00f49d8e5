// Tile conversion into device pixel formats: byte order at 32 and 24 bits, 5-5-5 and 5-6-5 words
// (vector and plain routines alike over every colour), the ordered dither's levels, and the two
// error diffusions with their hand-worked first pixels and the errors they pass to neighbours.

#include "pixconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using ksmde::kTilePixels;

std::vector<uint32_t> flat_tile(uint32_t p) {
    return std::vector<uint32_t>(kTilePixels, p);
}

std::vector<uint32_t> random_tile(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> t(kTilePixels);
    for (auto &p : t)
        p = rng();
    return t;
}

TEST(TrueColour, BlueGreenRedBytesAndTheFourthByteKept) {
    auto src = random_tile(1);
    src[0] = 0x00123456;
    std::vector<uint8_t> out32(kTilePixels * 4, 0xA5), out24(kTilePixels * 3, 0xA5);
    ksmde::convert_to_bgr32(src.data(), out32.data());
    ksmde::convert_to_bgr24(src.data(), out24.data());
    EXPECT_EQ(out32[0], 0x56);
    EXPECT_EQ(out32[1], 0x34);
    EXPECT_EQ(out32[2], 0x12);
    for (int i = 0; i < kTilePixels; ++i) {
        uint32_t p = src[i];
        uint8_t bgr[3] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)};
        for (int b = 0; b < 3; ++b) {
            ASSERT_EQ(out32[i * 4 + b], bgr[b]) << i;
            ASSERT_EQ(out24[i * 3 + b], bgr[b]) << i;
        }
        ASSERT_EQ(out32[i * 4 + 3], 0xA5) << "fourth byte of pixel " << i;
    }
}

struct WordCase {
    uint32_t pixel;
    uint16_t w555, w565;
};

TEST(HighColour, WordsOfKnownPixels) {
    const WordCase cases[] = {
        {0x00FFFFFF, 0x7FFF, 0xFFDF}, // green's lowest bit stays 0 in 5-6-5
        {0x00080808, 0x0421, 0x0841},
        {0x00000000, 0x0000, 0x0000},
        {0x00F80000, 0x7C00, 0xF800},
        {0x0000F800, 0x03E0, 0x07C0},
        {0x000000F8, 0x001F, 0x001F},
        {0xFF070707, 0x0000, 0x0000}, // high byte and low bits dropped
    };
    for (const auto &c : cases) {
        auto src = flat_tile(c.pixel);
        std::vector<uint16_t> a(kTilePixels), b(kTilePixels), v(kTilePixels), w(kTilePixels);
        ksmde::convert_to_555_plain(src.data(), a.data());
        ksmde::convert_to_565_plain(src.data(), b.data());
        KSMroam_win32_rgb888_to_rgb555_MMX(src.data(), v.data(), 64, 64);
        KSMroam_win32_rgb888_to_rgb565_MMX(src.data(), w.data(), 64, 64);
        EXPECT_EQ(a[4095], c.w555) << std::hex << c.pixel;
        EXPECT_EQ(b[4095], c.w565) << std::hex << c.pixel;
        EXPECT_EQ(v[0], c.w555) << std::hex << c.pixel;
        EXPECT_EQ(w[0], c.w565) << std::hex << c.pixel;
    }
}

// Every 24-bit colour, with random high bytes, through both routines of both layouts.
TEST(HighColour, VectorAndPlainTilesAreIdenticalForEveryColour) {
    std::mt19937 rng(7);
    std::vector<uint32_t> src(kTilePixels);
    std::vector<uint16_t> plain(kTilePixels), vec(kTilePixels);
    for (uint32_t base = 0; base < (1u << 24); base += kTilePixels) {
        for (int i = 0; i < kTilePixels; ++i)
            src[i] = (base + i) | (rng() & 0xFF000000u);
        ksmde::convert_to_555_plain(src.data(), plain.data());
        KSMroam_win32_rgb888_to_rgb555_MMX(src.data(), vec.data(), 64, 64);
        ASSERT_EQ(plain, vec) << "5-5-5 from " << base;
        ksmde::convert_to_565_plain(src.data(), plain.data());
        KSMroam_win32_rgb888_to_rgb565_MMX(src.data(), vec.data(), 64, 64);
        ASSERT_EQ(plain, vec) << "5-6-5 from " << base;
    }
}

// Tables of an 8-bit device, made here independently of the table builder: level and clamp
// tables by their definition, a palette of four greys and an inverse map to the nearest grey.
struct Tables {
    std::vector<uint8_t> level = std::vector<uint8_t>(2048);
    std::vector<int8_t> clamp = std::vector<int8_t>(2048);
    std::vector<uint8_t> map = std::vector<uint8_t>(32768);
    std::vector<uint8_t> ordered = std::vector<uint8_t>(32768);
    std::vector<uint8_t> red = std::vector<uint8_t>(256), green = red, blue = red;
    ksmde::DitherTables view() const {
        return {map.data(),          red.data(),          green.data(),  blue.data(),
                level.data() + 1024, clamp.data() + 1024, ordered.data()};
    }
    Tables() {
        for (int v = -1024; v < 1024; ++v) {
            level[v + 1024] = v <= 0     ? 0
                              : v >= 254 ? 31
                                         : uint8_t(std::trunc(v * 31.0 / 255 + 0.5));
            clamp[v + 1024] = v == -1024 ? 0 : int8_t(v < -21 ? -21 : v > 20 ? 20 : v);
        }
        const int greys[4] = {0, 85, 170, 255};
        for (int i = 0; i < 4; ++i)
            red[i] = green[i] = blue[i] = uint8_t(greys[i]);
        for (int c = 0; c < 32768; ++c) {
            int r = (c >> 10) * 8, g = ((c >> 5) & 31) * 8, b = (c & 31) * 8;
            int best = 0;
            long bestd = 1L << 40;
            for (int i = 0; i < 4; ++i) {
                long d = (r - greys[i]) * (r - greys[i]) + (g - greys[i]) * (g - greys[i]) +
                         (b - greys[i]) * (b - greys[i]);
                if (d < bestd)
                    bestd = d, best = i;
            }
            map[c] = uint8_t(best);
        }
    }
};

TEST(PaletteIndices, NearestColourLooksUpTheFiveBitCell) {
    Tables t;
    for (int c = 0; c < 32768; ++c)
        t.map[c] = uint8_t(c * 7 + (c >> 8));
    auto src = random_tile(3);
    std::vector<uint8_t> out(kTilePixels);
    ksmde::dither_none(src.data(), out.data(), t.view());
    for (int i = 0; i < kTilePixels; ++i) {
        uint32_t p = src[i];
        int cell = int(((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31));
        ASSERT_EQ(out[i], t.map[cell]) << i;
    }
}

// The ordered table answers one channel's level, so the levels can be read off the output.
TEST(PaletteIndices, OrderedDitherLevels) {
    struct Case {
        int component;
        int at_zero, elsewhere; // level at matrix value 0, at every other position
    };
    const Case cases[] = {{255, 30, 31}, {0, 0, 0}, {8, 0, 1}};
    for (int channel = 0; channel < 3; ++channel) {
        Tables t;
        for (int c = 0; c < 32768; ++c)
            t.ordered[c] = uint8_t(channel == 0 ? c >> 10 : channel == 1 ? (c >> 5) & 31 : c & 31);
        for (const auto &k : cases) {
            auto src = flat_tile(uint32_t(k.component) << (8 * (2 - channel)));
            std::vector<uint8_t> out(kTilePixels);
            ksmde::dither_ordered(src.data(), out.data(), t.view());
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    int want = (y % 4 == 0 && x % 4 == 0) ? k.at_zero : k.elsewhere;
                    ASSERT_EQ(out[y * 64 + x], want) << "channel " << channel << " component "
                                                     << k.component << " at " << x << "," << y;
                }
        }
    }
    // Between the three fixed cases every level lies in 0..31 and grows with the component.
    Tables t;
    for (int c = 0; c < 32768; ++c)
        t.ordered[c] = uint8_t(c >> 10);
    int last = -1;
    for (int comp = 0; comp < 256; ++comp) {
        auto src = flat_tile(uint32_t(comp) << 16);
        std::vector<uint8_t> out(kTilePixels);
        ksmde::dither_ordered(src.data(), out.data(), t.view());
        ASSERT_LE(out[5], 31);
        ASSERT_GE(int(out[5]), last);
        last = out[5];
    }
}

struct Diffusion {
    std::vector<uint32_t> down = std::vector<uint32_t>(ksmde::kDownWords);
    std::vector<uint32_t> right = std::vector<uint32_t>(ksmde::kRightWords);
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kTilePixels);
};

void convert(int type, const std::vector<uint32_t> &src, const Tables &t, Diffusion &out,
             const Diffusion *up, const Diffusion *left) {
    static std::vector<float> a(ksmde::kDownCells * 3), b(ksmde::kDownCells * 3);
    ksmde::DiffusionInput in{up ? up->down.data() : nullptr, left ? left->right.data() : nullptr};
    if (type == 1)
        ksmde::dither_two_way(src.data(), out.pixels.data(), t.view(), in, out.down.data(),
                              out.right.data());
    else
        ksmde::dither_floyd_steinberg(src.data(), out.pixels.data(), t.view(), in, out.down.data(),
                                      out.right.data(), a.data(), b.data());
}

// Grey 128 on greys 0, 85, 170, 255, worked by hand: 170 (v 128, error -42, half -21), 85 (v 107,
// error 107 - 85 - trunc(-21 / 16) = 23, half 11), 170 (v 139), 85 (v 113).
TEST(PaletteIndices, TwoWayDiffusionFirstPixels) {
    Tables t;
    Diffusion d;
    convert(1, flat_tile(0x808080), t, d, nullptr, nullptr);
    const uint8_t want[4] = {2, 1, 2, 1};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(d.pixels[k], want[k]) << k;
    EXPECT_EQ(int32_t(d.down[ksmde::kDownWords - 1]), int32_t(ksmde::kErrorsInt));
}

// A flat tile halfway between two palette colours shows its colour on average (the carried error
// is clamped, so only colours near a midpoint mix), and the errors a tile passes on change its
// neighbours; errors of the other diffusion type are not read as numbers.
TEST(PaletteIndices, DiffusionCarriesErrorsAcrossTiles) {
    Tables t;
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        for (uint32_t grey : {43u, 128u, 212u}) {
            Diffusion d;
            convert(type, flat_tile(grey * 0x010101u), t, d, nullptr, nullptr);
            double sum = 0;
            for (uint8_t i : d.pixels)
                sum += t.red[i];
            EXPECT_NEAR(sum / kTilePixels, grey, 3.0) << grey;
        }
        auto src = flat_tile(0x808080);
        Diffusion first, alone, below, right;
        convert(type, src, t, first, nullptr, nullptr);
        convert(type, src, t, alone, nullptr, nullptr);
        EXPECT_EQ(first.pixels, alone.pixels) << "a tile without neighbours starts without errors";
        convert(type, src, t, below, &first, nullptr);
        convert(type, src, t, right, nullptr, &first);
        EXPECT_NE(below.pixels, alone.pixels);
        EXPECT_NE(right.pixels, alone.pixels);
        // Neighbours converted with the other type pass nothing.
        Diffusion other, mixed;
        convert(3 - type, src, t, other, nullptr, nullptr);
        convert(type, src, t, mixed, &other, &other);
        EXPECT_EQ(mixed.pixels, alone.pixels);
    }
}

// The diffusions as the rules read, row by row over plain arrays: per channel v = c + e; the index
// of the levels of v; int: err = v - palette - e / 16, half = err / 2, both truncated toward zero,
// passed down, carry = clamp(half + what the row above left for the next pixel); float: err =
// (v - palette - e / 8) / 16 spread 3, 5, 1 downwards and 7 to the right, carry clamped to +-20.
// Random neighbour errors make every term count.
struct Reference {
    const Tables &t;
    int index_of(const int lv[3]) const { return t.map[(lv[0] << 10) | (lv[1] << 5) | lv[2]]; }
    int comp(int i, int ch) const { return ch == 0 ? t.red[i] : ch == 1 ? t.green[i] : t.blue[i]; }
    static int chan(uint32_t p, int ch) { return int((p >> (16 - 8 * ch)) & 0xFF); }

    std::vector<int> right, down; // what the last call passes on
    std::vector<float> fright, fdown;

    std::vector<uint8_t> two_way(const std::vector<uint32_t> &src, std::vector<int> above,
                                 const std::vector<int> &left) {
        std::vector<uint8_t> out(kTilePixels);
        right.assign(64 * 3, 0);
        auto cl = [](int v) { return v < -21 ? -21 : v > 20 ? 20 : v; };
        for (int r = 0; r < 64; ++r) {
            std::vector<int> passed = above; // the row above's halves, by cell
            int e[3];
            for (int ch = 0; ch < 3; ++ch)
                e[ch] = left.empty() ? 0 : cl(left[r * 3 + ch] + above[3 + ch]);
            for (int k = 0; k < 64; ++k) {
                int v[3], lv[3];
                for (int ch = 0; ch < 3; ++ch) {
                    v[ch] = chan(src[r * 64 + k], ch) + e[ch];
                    lv[ch] = t.level[v[ch] + 1024];
                }
                int i = index_of(lv);
                out[r * 64 + k] = uint8_t(i);
                for (int ch = 0; ch < 3; ++ch) {
                    int err = v[ch] - comp(i, ch) - int(std::trunc(e[ch] / 16.0));
                    int half = int(std::trunc(err / 2.0));
                    passed[(k + 1) * 3 + ch] = half;
                    e[ch] = cl(half + above[(k + 2) * 3 + ch]);
                }
            }
            for (int ch = 0; ch < 3; ++ch)
                right[r * 3 + ch] = passed[64 * 3 + ch];
            above = passed;
        }
        down = above;
        return out;
    }

    std::vector<uint8_t> floyd(const std::vector<uint32_t> &src, std::vector<float> in,
                               const std::vector<float> &left) {
        std::vector<uint8_t> out(kTilePixels);
        fright.assign(64 * 3, 0.0f);
        for (int r = 0; r < 64; ++r) {
            std::vector<float> next(66 * 3, 0.0f);
            float e[3];
            for (int ch = 0; ch < 3; ++ch)
                e[ch] = left.empty() ? 0.0f : left[r * 3 + ch] + in[3 + ch];
            for (int k = 0; k < 64; ++k) {
                float v[3];
                int lv[3];
                for (int ch = 0; ch < 3; ++ch) {
                    v[ch] = float(chan(src[r * 64 + k], ch)) + e[ch];
                    lv[ch] = t.level[int(v[ch] + 0.5f) + 1024];
                }
                int i = index_of(lv);
                out[r * 64 + k] = uint8_t(i);
                for (int ch = 0; ch < 3; ++ch) {
                    float err = (v[ch] - float(comp(i, ch)) - e[ch] / 8.0f) / 16.0f;
                    next[k * 3 + ch] += 3.0f * err;
                    next[(k + 1) * 3 + ch] += 5.0f * err;
                    next[(k + 2) * 3 + ch] = err;
                    e[ch] = std::clamp(7.0f * err + in[(k + 2) * 3 + ch], -20.0f, 20.0f);
                }
            }
            for (int ch = 0; ch < 3; ++ch)
                fright[r * 3 + ch] = e[ch];
            in = next;
        }
        fdown = in;
        return out;
    }
};

TEST(PaletteIndices, DiffusionsFollowTheirRules) {
    Tables t;
    Reference ref{t, {}, {}, {}, {}};
    std::mt19937 rng(5);
    for (int trial = 0; trial < 4; ++trial) {
        std::vector<uint32_t> src(kTilePixels);
        for (auto &p : src) // around the palette's midpoints, where the diffusion decides
            p = (uint32_t(113 + rng() % 30) << 16) | (uint32_t(28 + rng() % 30) << 8) |
                uint32_t(198 + rng() % 30);
        std::vector<int> above(66 * 3), left(64 * 3);
        for (auto &v : above)
            v = int(rng() % 277) - 138;
        for (auto &v : left)
            v = int(rng() % 277) - 138;
        Diffusion up, lt, got;
        for (int j = 0; j < 66 * 3; ++j)
            up.down[j] = uint32_t(above[j]);
        for (int j = 0; j < 64 * 3; ++j)
            lt.right[j] = uint32_t(left[j]);
        up.down[ksmde::kDownWords - 1] = ksmde::kErrorsInt;
        lt.right[ksmde::kRightWords - 1] = ksmde::kErrorsInt;
        convert(1, src, t, got, &up, &lt);
        EXPECT_EQ(got.pixels, ref.two_way(src, above, left)) << "two-way, trial " << trial;
        {
            Diffusion next_right, next_below;
            convert(1, src, t, next_right, nullptr, &got);
            convert(1, src, t, next_below, &got, nullptr);
            std::vector<int> right_edge(64 * 3), down_row(66 * 3);
            for (int j = 0; j < 64 * 3; ++j)
                right_edge[j] = int32_t(got.right[j]);
            for (int j = 0; j < 66 * 3; ++j)
                down_row[j] = int32_t(got.down[j]);
            EXPECT_EQ(right_edge, ref.right);
            // Cells 0 and 65 are never written by the two-way diffusion.
            EXPECT_EQ(std::vector<int>(down_row.begin() + 3, down_row.end() - 3),
                      std::vector<int>(ref.down.begin() + 3, ref.down.end() - 3));
            EXPECT_EQ(next_right.pixels, ref.two_way(src, std::vector<int>(66 * 3), right_edge));
            EXPECT_EQ(next_below.pixels, ref.two_way(src, down_row, {}));
        }

        std::vector<float> fa(66 * 3), fl(64 * 3);
        for (auto &v : fa)
            v = float(int(rng() % 4001) - 2000) / 100.0f;
        for (auto &v : fl)
            v = float(int(rng() % 4001) - 2000) / 100.0f;
        for (int j = 0; j < 66 * 3; ++j)
            std::memcpy(&up.down[j], &fa[j], 4);
        for (int j = 0; j < 64 * 3; ++j)
            std::memcpy(&lt.right[j], &fl[j], 4);
        up.down[ksmde::kDownWords - 1] = ksmde::kErrorsFloat;
        lt.right[ksmde::kRightWords - 1] = ksmde::kErrorsFloat;
        convert(2, src, t, got, &up, &lt);
        EXPECT_EQ(got.pixels, ref.floyd(src, fa, fl)) << "Floyd-Steinberg, trial " << trial;
        std::vector<float> ref_right = ref.fright, ref_down = ref.fdown;
        // What the tile passes on is what its last row and right column leave.
        Diffusion next_right, next_below;
        convert(2, src, t, next_right, nullptr, &got);
        convert(2, src, t, next_below, &got, nullptr);
        std::vector<float> right_edge(64 * 3), down_row(66 * 3);
        for (int j = 0; j < 64 * 3; ++j)
            std::memcpy(&right_edge[j], &got.right[j], 4);
        for (int j = 0; j < 66 * 3; ++j)
            std::memcpy(&down_row[j], &got.down[j], 4);
        EXPECT_EQ(right_edge, ref_right);
        EXPECT_EQ(std::vector<float>(down_row.begin() + 3, down_row.end()),
                  std::vector<float>(ref_down.begin() + 3, ref_down.end()));
        EXPECT_EQ(next_right.pixels, ref.floyd(src, std::vector<float>(66 * 3), right_edge));
        EXPECT_EQ(next_below.pixels, ref.floyd(src, down_row, {}));
    }
}

// Extreme errors from a neighbour of the same type stay inside the tables.
TEST(PaletteIndices, DiffusionOfSaturatedColoursStaysInRange) {
    Tables t;
    for (int type : {1, 2}) {
        Diffusion prev;
        convert(type, random_tile(11), t, prev, nullptr, nullptr);
        for (uint32_t p : {0x000000u, 0xFFFFFFu, 0xFF00FFu}) {
            Diffusion next;
            convert(type, flat_tile(p), t, next, &prev, &prev);
            for (uint8_t i : next.pixels)
                ASSERT_LT(i, 4);
            prev = next;
        }
    }
}

} // namespace
