// Colour conversions and 8-bit palettes.

#include "kestrum/engine/colour.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks conversions between RGB and HSV, single values and whole buffers, and then the code that
// fits palettes into the indices a caller has not reserved. Conversions are held first to
// hand-worked values, then to a Python script's output, then to their own inverse. The palette
// tests first ask the setup functions how many levels fit, then read the filled tables at
// positions worked out from those counts. The tests share no state, so they can run in any order.
TEST(Colour, HsvOfPrimariesAndGreys) {
    // Hue runs on a scale where 255 is the full circle. For (200, 100, 50) the spread is 150, so
    // saturation is 150 / 200 x 255 = 191, and hue is 60 x 50 / 150 = 20 degrees, or 20 / 360 x
    // 255 = 14.
    struct Case {
        uint8_t r, g, b, h, s, v;
    } cases[] = {
        {255, 0, 0, 0, 255, 255},     {0, 255, 0, 85, 255, 255}, {0, 0, 255, 170, 255, 255},
        {255, 255, 0, 43, 255, 255},  {90, 90, 90, 0, 0, 90},    {0, 0, 0, 0, 0, 0},
        {200, 100, 50, 14, 191, 200},
    };
    for (const Case &c : cases) {
        uint8_t h, s, v;
        rgb_to_hsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{c.h, c.s, c.v}))
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    uint8_t r, g, b;
    // The way back divides the circle by 256: 128 x 6 / 256 is exactly 3. Divided by 255 it would
    // be 3.01, and green would drop to about 252.
    hsv_to_rgb(128, 255, 255, &r, &g, &b); // the start of sector 3
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 255, 255}));
    hsv_to_rgb(0, 0, 90, &r, &g, &b); // a grey comes back as the same grey
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{90, 90, 90}));
}

// Python's colorsys is the judge: each 8-bit and 16-bit result is its unrounded value rounded, the
// hue taken round the circle.
TEST(Colour, ConversionsAreColorsysRounded) {
    int status = 0;
    const std::string text = kestrum_test::command_output(
        "/usr/bin/python3 " +
            kestrum_test::shell_quote(kestrum_test::data_path("engine/hsv_colorsys.py")),
        status);
    ASSERT_EQ(status, 0);
    std::istringstream in(text);
    std::string kind;
    int a, b, c, checked = 0;
    double want[3];
    // A short or malformed line ends this loop without an error; the count after it is what
    // catches lost cases.
    while (in >> kind >> a >> b >> c >> want[0] >> want[1] >> want[2]) {
        int got[3];
        const bool forward = kind == "rgb" || kind == "rgb16";
        // Used for forward results only, where the first value is a hue: 255 or 65535 is the same
        // angle as 0.
        const double circle = kind == "rgb" ? 255 : 65535;
        if (kind == "rgb" || kind == "hsv") {
            uint8_t o[3];
            (forward ? rgb_to_hsv : hsv_to_rgb)(uint8_t(a), uint8_t(b), uint8_t(c), &o[0], &o[1],
                                                &o[2]);
            std::copy(o, o + 3, got);
        } else {
            uint16_t o[3];
            (forward ? rgb_to_hsv_16 : hsv_to_rgb_16)(uint16_t(a), uint16_t(b), uint16_t(c), &o[0],
                                                      &o[1], &o[2]);
            std::copy(o, o + 3, got);
        }
        for (int k = 0; k < 3; ++k) {
            double d = std::fabs(got[k] - want[k]);
            // A hue of 0 against a wanted 254.8 is 254.8 apart on the line but only 0.2 round the
            // circle.
            if (forward && k == 0)
                d = std::min(d, std::fabs(d - circle));
            // A distance of exactly one half passes, so a tie may round either way.
            ASSERT_LE(d, 0.5 + 1e-6) << kind << " " << a << " " << b << " " << c << " [" << k
                                     << "] " << got[k] << " vs " << want[k];
        }
        ++checked;
    }
    EXPECT_EQ(checked, 18 * 18 * 18 + 52 * 18 * 18 + 16 * 16 * 16 + 51 * 16 * 16);
}

// Every colour survives a round trip within the hue scales' difference.
TEST(Colour, RoundTripsStayClose) {
    std::vector<uint8_t> r, g, b;
    // The steps 15, 17 and 51 all divide 255, so both ends of each channel are covered: 18 x 16 x
    // 6 = 1728 colours.
    for (int i = 0; i < 256; i += 15)
        for (int j = 0; j < 256; j += 17)
            for (int k = 0; k < 256; k += 51) {
                r.push_back(uint8_t(i));
                g.push_back(uint8_t(j));
                b.push_back(uint8_t(k));
            }
    const int n = static_cast<int>(r.size());
    std::vector<uint8_t> h(n), s(n), v(n), r2(n), g2(n), b2(n);
    rgbbufs_to_hsvbufs(r.data(), g.data(), b.data(), h.data(), s.data(), v.data(), n);
    hsvbufs_to_rgbbufs(h.data(), s.data(), v.data(), r2.data(), g2.data(), b2.data(), n);
    for (int i = 0; i < n; ++i) {
        // One hue step moves a channel by about 6 levels (6 x 255 / 256), which takes up most of
        // this tolerance.
        EXPECT_NEAR(r[i], r2[i], 8) << i;
        EXPECT_NEAR(g[i], g2[i], 8) << i;
        EXPECT_NEAR(b[i], b2[i], 8) << i;
    }
    uint16_t h16, s16, v16, r16, g16, b16;
    rgb_to_hsv_16(0, 65535, 0, &h16, &s16, &v16);
    EXPECT_EQ(h16, 21845); // 120 degrees x 182.0417, rounded
    EXPECT_EQ(s16, 65535);
    hsv_to_rgb_16(h16, s16, v16, &r16, &g16, &b16);
    EXPECT_EQ(r16, 0);
    EXPECT_EQ(g16, 65535);
    EXPECT_LE(b16, 4);
    hsv_to_rgb_16(65535, 65535, 65535, &r16, &g16, &b16); // no hue: red
    EXPECT_EQ(r16, 65535);
    EXPECT_EQ(g16, 0);
}

TEST(Colour, ColourCubeOverTheFreeIndices) {
    // The product of the three level counts must fit the free indices: 7 x 8 x 4 = 224 of 244, 7 x
    // 7 x 5 = 245 of 255.
    struct Case {
        int reserved;
        int free, r, g, b;
    } cases[] = {{0, 256, 8, 8, 4},
                 {12, 244, 7, 8, 4},
                 {1, 255, 7, 7, 5},
                 {250, 6, 1, 1, 1},
                 {256, 0, 0, 0, 0}};
    for (const Case &c : cases) {
        std::vector<uint8_t> reserved;
        for (int i = 0; i < c.reserved; ++i)
            reserved.push_back(uint8_t(255 - i));
        uint8_t free_indices[256];
        // Starting from -1 shows that the zeros of the fully reserved case are really written.
        int32_t r = -1, g = -1, b = -1;
        EXPECT_EQ(setup_rgb8_params(free_indices, &r, &g, &b, c.reserved, reserved.data()), c.free);
        EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{c.r, c.g, c.b})) << c.reserved;
    }
    PaletteEntry palette[256] = {};
    setup_rgb8_lut(palette, 0, nullptr);
    EXPECT_EQ(palette[255].red, 65535); // white
    EXPECT_EQ(palette[255].green, 65535);
    EXPECT_EQ(palette[255].blue, 65535);
    EXPECT_EQ(palette[0].red + palette[0].green + palette[0].blue, 0);
    // Red varies slowest and blue fastest, so an index is red x 32 + green x 4 + blue, here 129.
    EXPECT_EQ(palette[4 * 8 * 4 + 1].red, 4 * 65535 / 7); // red level 4, blue level 1
    EXPECT_EQ(palette[4 * 8 * 4 + 1].blue, 65535 / 3);
    // Twelve reserved indices: a 7 x 8 x 4 cube on the 224 first free ones, none reserved.
    const uint8_t twelve[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255};
    PaletteEntry p2[256] = {};
    // A red of 1 is no cube level, so it marks the entries that the fill must leave alone.
    for (PaletteEntry &e : p2)
        e.red = 1;
    setup_rgb8_lut(p2, 12, twelve);
    for (uint8_t r : twelve)
        EXPECT_EQ(p2[r].red, 1);
    EXPECT_EQ(p2[11].red, 0); // the first free index is black
    // The cube's last entry, index 234, is its white; free indices 235 to 254 are left over.
    EXPECT_EQ(p2[11 + 223].blue, 65535);
}

TEST(Colour, ColourDrapePalette) {
    uint8_t free_indices[256];
    int32_t hues = 0, levels = 0;
    // Black, 9 greys and 27 hues of 9 intensities take 1 + 9 + 243 = 253 entries; a 28th hue would
    // need 262.
    EXPECT_EQ(setup_cd8_params(free_indices, &hues, &levels, 0, nullptr), 27);
    EXPECT_EQ(levels, 9);
    EXPECT_EQ(hues, 27);
    const uint8_t many[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<uint8_t> reserved(many, many + 10);
    for (int i = 11; i < 200; ++i)
        reserved.push_back(uint8_t(i));
    setup_cd8_params(free_indices, &hues, &levels, static_cast<int32_t>(reserved.size()),
                     reserved.data());
    EXPECT_EQ(levels, 7); // 255 - 199 = 56 free: 7 intensities
    // Black, 7 greys and 7 x 7 hue entries come to 57, just what indices 0 and 200 to 255 offer.
    EXPECT_EQ(hues, 7);

    PaletteEntry table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = {0, uint16_t(65535 - i * 256), uint16_t(i * 256), 0x8080, 0};
    PaletteEntry palette[256] = {};
    const uint8_t reserved_one[] = {0};
    cdlut24_to_cdlut8(table, palette, 1, reserved_one);
    EXPECT_EQ(palette[1].red + palette[1].green + palette[1].blue, 0); // black first
    for (int i = 1; i <= 9; ++i) { // then white, brighter and brighter
        // Levels are whole bytes times 256, so the first is 28 x 256 and the brightest 255 x 256 =
        // 65280, not 65535.
        const int expect = int(i / 9.0 * 255 + 0.5) * 256;
        EXPECT_EQ(palette[1 + i].red, expect) << i;
        EXPECT_EQ(palette[1 + i].blue, expect) << i;
    }
    // Each hue at full intensity is the table's colour in 8 bits (its blue byte rounded up), as
    // near as the hue's steps come.
    EXPECT_EQ(palette[1 + 9 + 9].red, 255 * 256);
    EXPECT_NEAR(palette[1 + 9 + 9].blue, 0x81 * 256, 4 * 256);
    EXPECT_EQ(palette[1 + 9 + 9].green, 0);
}

TEST(Colour, NearestFreeColourOfReservedIndices) {
    uint8_t map[256];
    get_closest_rgb(0, nullptr, map);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(map[i], i);
    // Index 9 is (0, 1, 1); at distance 1 lie (0, 1, 2) = 10, (0, 1, 0) = 8, (0, 2, 1) = 17 and
    // (0, 0, 1) = 1: all reserved, so the first free one at distance 2 is taken.
    const uint8_t reserved[] = {9, 10, 8, 17, 1};
    get_closest_rgb(5, reserved, map);
    // Index 10 is (0, 1, 2), so the free 11 = (0, 1, 3) is one step away in the lowest field.
    EXPECT_EQ(map[10], 11);
    // Index 73 = (1, 1, 1) is free too and one step off in the top field, yet 11 must win.
    EXPECT_EQ(map[9], 11); // (0, 1, 3): the top field keeps its value first
    EXPECT_EQ(map[0], 0);
    // A reserved index must not be sent to another reserved one, whichever free colour is chosen.
    std::set<int> taken(reserved, reserved + 5);
    for (uint8_t r : reserved)
        EXPECT_EQ(taken.count(map[r]), 0u) << int(r);
    EXPECT_TRUE(is_reserved(17, reserved, 5));
    EXPECT_FALSE(is_reserved(18, reserved, 5));
}

} // namespace
