// Colour tables of palette devices and composed palettes: level and clamp tables, the inverse
// colour map grown from no-collapse entries (against a brute-force nearest colour), its
// re-pointing after a palette change, the ordered table of 8-bit devices, and the best-match
// palettes of 256, 16 and 2 entries.

#include "drivers/device_tables.h"
#include "drivers/paint_state.h"
#include "ksmde/canvas.h"
#include "ksmde/palette.h"
#include "ksmde/roam.h"

#include "kestrum/platform/memory.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A device record and a roam info that points at it, zero-filled as the engine makes them.
struct Device {
    KSMroam_device *device = static_cast<KSMroam_device *>(calloc(1, sizeof(KSMroam_device)));
    KSMroam_info *rinfo = static_cast<KSMroam_info *>(calloc(1, sizeof(KSMroam_info)));
    QImage image{8, 8, QImage::Format_RGB32};
    KSMcanvas canvas{"roam_memory", 8, 1, &image, 0, 0, 0, 0, nullptr, nullptr};
    Device() {
        rinfo->device = device;
        rinfo->window = &canvas;
    }
    ~Device() {
        ksmde_test::free_device(device);
        free(rinfo);
    }
    // A palette of the given colours, every one no-collapse, padded to count entries.
    static KSMde_palette *palette(const std::vector<std::array<int, 3>> &colours, int count) {
        auto *p = static_cast<KSMde_palette *>(malloc_or_die(sizeof(KSMde_palette)));
        p->count = count;
        p->entries = static_cast<KSMde_palette_entry *>(
            malloc_or_die(sizeof(KSMde_palette_entry) * static_cast<size_t>(count)));
        memset(p->entries, 0, sizeof(KSMde_palette_entry) * static_cast<size_t>(count));
        for (size_t i = 0; i < colours.size(); ++i)
            p->entries[i] = KSMde_palette_entry{uint8_t(colours[i][0]), uint8_t(colours[i][1]),
                                                uint8_t(colours[i][2]), uint8_t(i),
                                                KSMDE_PC_NOCOLLAPSE,    1};
        return p;
    }
};

int dist(int r, int g, int b, const KSMde_palette_entry &e) {
    return (r - e.red) * (r - e.red) + (g - e.green) * (g - e.green) + (b - e.blue) * (b - e.blue);
}

TEST(ColourTables, LevelAndClampTables) {
    Device d;
    d.device->info.depth = 32;
    EXPECT_FALSE(KSMrt_setup_dev_info(d.rinfo));
    const uint8_t *level = d.device->level_table + 1024;
    const int8_t *clamp = d.device->clamp_table + 1024;
    const int levels[][2] = {{1, 0},     {5, 1},     {253, 31}, {254, 31}, {-1, 0},
                             {-1024, 0}, {1023, 31}, {128, 16}, {0, 0}};
    for (auto [v, want] : levels)
        EXPECT_EQ(level[v], want) << v;
    const int clamps[][2] = {{-21, -21},   {-22, -21}, {21, 20},   {20, 20}, {-20, -20},
                             {-1023, -21}, {1023, 20}, {-1024, 0}, {0, 0}};
    for (auto [v, want] : clamps)
        EXPECT_EQ(clamp[v], want) << v;
    // A deep device gets no inverse map and no ordered table, and is ready.
    EXPECT_EQ(d.device->inverse_map, nullptr);
    EXPECT_EQ(d.device->map_cells, 0);
    EXPECT_EQ(d.device->tables_ready, 1);
    EXPECT_EQ(d.device->table_kind, 1);
    EXPECT_EQ(d.device->table_depth, 32);
}

TEST(ColourTables, DepthZeroFailsThroughTheErrorCallback) {
    static int seen = 0;
    KSMroam_register_callback(
        ROAMCB_ERROR, reinterpret_cast<KSMroam_callback>(
                          +[](int code, KSMroam_info *, const char *, long) { seen = code; }));
    Device d;
    EXPECT_TRUE(KSMrt_setup_dev_info(d.rinfo));
    EXPECT_EQ(seen, ROAM_FAIL_INIT_COLORMAP);
    EXPECT_EQ(d.device->tables_ready, 0);
    KSMroam_register_callback(ROAMCB_ERROR, nullptr);
}

// The growth as the rules read it, walking each shell by testing every cell of its bounding cube
// for its largest coordinate difference (instead of face by face).
std::vector<uint8_t> grown_map(const KSMde_palette_entry *e, int count) {
    std::vector<uint8_t> map(32768, 0);
    auto grey = [](int r, int g, int b) { return r == g && g == b; };
    for (int i = 0; i < count; ++i) {
        if (e[i].flags != KSMDE_PC_NOCOLLAPSE)
            continue;
        const int r5 = e[i].red >> 3, g5 = e[i].green >> 3, b5 = e[i].blue >> 3;
        for (int d = 0;; ++d) {
            bool took = false;
            for (int r = std::max(0, r5 - d); r <= std::min(31, r5 + d); ++r)
                for (int g = std::max(0, g5 - d); g <= std::min(31, g5 + d); ++g)
                    for (int b = std::max(0, b5 - d); b <= std::min(31, b5 + d); ++b) {
                        if (std::max({std::abs(r - r5), std::abs(g - g5), std::abs(b - b5)}) != d)
                            continue;
                        if (grey(r, g, b) && !grey(e[i].red, e[i].green, e[i].blue))
                            continue;
                        int c = (r << 10) | (g << 5) | b;
                        if (dist(8 * r, 8 * g, 8 * b, e[i]) <
                            dist(8 * r, 8 * g, 8 * b, e[map[c]])) {
                            map[c] = uint8_t(i);
                            took = true;
                        }
                    }
            if (!took)
                break;
        }
    }
    return map;
}

// The forced 8-bit device: its palette is the 248 colours of the best-match palette (a grey ramp
// and a colour cube, all no-collapse) and its inverse map grows from them.
TEST(ColourTables, ForcedDepthEightInverseMapAndOrderedTable) {
    Device d;
    ASSERT_TRUE(KSMroam_memory_describe_display(d.rinfo, &d.device->info));
    ASSERT_EQ(d.device->info.depth, 8);
    ASSERT_NE(d.device->info.palette, nullptr);
    ASSERT_EQ(d.device->info.palette->count, 256);
    ASSERT_FALSE(KSMrt_setup_dev_info(d.rinfo));
    ASSERT_EQ(d.device->map_cells, 32768);
    const KSMde_palette_entry *e = d.device->info.palette->entries;
    EXPECT_EQ(std::vector<uint8_t>(d.device->inverse_map, d.device->inverse_map + 32768),
              grown_map(e, 256));
    // Most cells find their nearest colour; growth stops at the first shell that adds nothing.
    int nearest = 0;
    for (int c = 0; c < 32768; ++c) {
        int r = (c >> 10) * 8, g = ((c >> 5) & 31) * 8, b = (c & 31) * 8;
        int best = 0;
        for (int i = 1; i < 248; ++i)
            if (!(r == g && g == b && !(e[i].red == e[i].green && e[i].green == e[i].blue)) &&
                dist(r, g, b, e[i]) < dist(r, g, b, e[best]))
                best = i;
        nearest += dist(r, g, b, e[d.device->inverse_map[c]]) == dist(r, g, b, e[best]);
    }
    EXPECT_GT(nearest, 32768 * 95 / 100);
    for (int i = 0; i < 248; ++i)
        EXPECT_EQ(d.device->red[i], e[i].red);
    EXPECT_EQ(memcmp(d.device->ordered_dither, d.device->inverse_map, 32768), 0);
    // A second set-up without a rescan changes nothing; a rescan rebuilds from the same palette.
    std::vector<uint8_t> before(d.device->inverse_map, d.device->inverse_map + 32768);
    d.device->inverse_map[5] ^= 1;
    EXPECT_FALSE(KSMrt_setup_dev_info(d.rinfo));
    EXPECT_NE(d.device->inverse_map[5], before[5]);
    d.device->inverse_map[5] ^= 1;
    EXPECT_FALSE(KSMrt_rescan_palette(d.rinfo));
    EXPECT_EQ(std::vector<uint8_t>(d.device->inverse_map, d.device->inverse_map + 32768), before);
}

TEST(ColourTables, GrowthRules) {
    Device d;
    d.device->table_depth = 8;
    std::vector<uint8_t> map(32768), r(32768), g(32768), b(32768);
    // Entry 0 (a colour) is every cell's first answer; entry 1 is red, entry 2 a second red that
    // cannot take its own cell (entry 1 is as near) and so takes none; grey cells stay with 0
    // though red is nearer to some of them.
    KSMde_palette *p = Device::palette({{0, 0, 200}, {255, 0, 0}, {255, 0, 0}}, 256);
    KSMrt_build_inverse_map(d.device, nullptr, p->entries, 256, map.data(), r.data(), g.data(),
                            b.data());
    int taken[3] = {0, 0, 0};
    for (int c = 0; c < 32768; ++c)
        taken[map[c]]++;
    EXPECT_GT(taken[1], 0);
    EXPECT_EQ(taken[2], 0);
    EXPECT_EQ(map[(31 << 10) | (0 << 5) | 0], 1);
    for (int v = 0; v < 32; ++v)
        EXPECT_EQ(map[(v << 10) | (v << 5) | v], 0) << "grey cell " << v;
    // A grey entry takes grey cells.
    KSMde_palette *q = Device::palette({{0, 0, 200}, {128, 128, 128}}, 256);
    std::vector<uint8_t> map2(32768);
    KSMrt_build_inverse_map(d.device, nullptr, q->entries, 256, map2.data(), r.data(), g.data(),
                            b.data());
    EXPECT_EQ(map2[(16 << 10) | (16 << 5) | 16], 1);
    EXPECT_EQ(map2[(31 << 10) | (31 << 5) | 31], 1);
    // After a palette change the map is first re-pointed: colours that moved to other indices
    // keep their cells, even where no growth reaches them.
    KSMde_palette *moved = Device::palette({{0, 0, 0}, {0, 0, 200}, {128, 128, 128}}, 256);
    for (int i = 0; i < 3; ++i)
        moved->entries[i].flags = 0; // no growth: only the re-pointing counts
    std::vector<uint8_t> map3 = map2;
    KSMrt_build_inverse_map(d.device, q->entries, moved->entries, 256, map3.data(), r.data(),
                            g.data(), b.data());
    for (int c = 0; c < 32768; ++c)
        ASSERT_EQ(map3[c], map2[c] + 1) << c;
    // A grey entry of the old palette goes to the nearest grey of the new one, even when a
    // colour is nearer.
    KSMde_palette *tinted = Device::palette({{0, 0, 200}, {110, 100, 100}, {160, 160, 160}}, 256);
    for (int i = 0; i < 3; ++i)
        tinted->entries[i].flags = 0;
    std::vector<uint8_t> map4 = map2;
    KSMrt_build_inverse_map(d.device, q->entries, tinted->entries, 256, map4.data(), r.data(),
                            g.data(), b.data());
    EXPECT_EQ(map4[(16 << 10) | (16 << 5) | 16], 2);
    EXPECT_EQ(map4[0], 0);
    KSMde_free_palette(tinted);
    KSMde_free_palette(p);
    KSMde_free_palette(q);
    KSMde_free_palette(moved);
}

struct BestCase {
    int size, count;
    std::vector<std::array<int, 3>> first; // the first entries
    int cube_first, cube_count;            // positions of the cube
};

TEST(BestMatch, GreyRampAndColourCube) {
    KSMde_palette *p = KSMde_get_bestmatch_depalette(nullptr, 8, 256);
    ASSERT_EQ(p->count, 248);
    const int greys[] = {0, 8, 16, 24, 32, 41};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(p->entries[k].red, greys[k]) << k;
    EXPECT_EQ(p->entries[31].red, 255);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(p->entries[k].green, p->entries[k].red);
        EXPECT_EQ(p->entries[k].kind, 3);
        EXPECT_EQ(p->entries[k].index, k);
    }
    // 6 x 6 x 6, blue fastest: 0, 51, 102, 153, 204, 255.
    for (int i = 0; i < 216; ++i) {
        const KSMde_palette_entry &e = p->entries[32 + i];
        EXPECT_EQ(e.red, (i / 36) * 51);
        EXPECT_EQ(e.green, (i / 6 % 6) * 51);
        EXPECT_EQ(e.blue, (i % 6) * 51);
        EXPECT_EQ(e.kind, 3);
    }
    EXPECT_EQ(p->entries[248].kind, 0);
    KSMde_free_palette(p);

    p = KSMde_get_bestmatch_depalette(nullptr, 4, 16);
    ASSERT_EQ(p->count, 14);
    EXPECT_EQ(p->entries[0].red, 0);
    EXPECT_EQ(p->entries[1].red, 255);
    // 2 red, 3 green, 2 blue levels.
    const int cube[12][3] = {{0, 0, 0},     {0, 0, 255},     {0, 127, 0},   {0, 127, 255},
                             {0, 255, 0},   {0, 255, 255},   {255, 0, 0},   {255, 0, 255},
                             {255, 127, 0}, {255, 127, 255}, {255, 255, 0}, {255, 255, 255}};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(p->entries[2 + i].red, cube[i][0]) << i;
        EXPECT_EQ(p->entries[2 + i].green, cube[i][1]) << i;
        EXPECT_EQ(p->entries[2 + i].blue, cube[i][2]) << i;
    }
    KSMde_free_palette(p);

    p = KSMde_get_bestmatch_depalette(nullptr, 1, 2);
    ASSERT_EQ(p->count, 2);
    EXPECT_EQ(p->entries[0].green, 0);
    EXPECT_EQ(p->entries[1].red, 0);
    EXPECT_EQ(p->entries[1].green, 255);
    EXPECT_EQ(p->entries[1].blue, 0);
    KSMde_free_palette(p);
}

// Base entries keep their places, greys among them occupy ramp levels, and a caller's palette
// comes back in a logical palette with the added colours marked no-collapse.
TEST(BestMatch, BaseEntriesAndLogicalPalettes) {
    KSMde_palette_entry base_entries[2] = {{255, 255, 255, 10, 0, 1}, {200, 0, 0, 0, 0, 1}};
    KSMde_palette base{2, base_entries};
    KSMde_palette *p = KSMde_get_bestmatch_depalette(&base, 0, 16);
    EXPECT_EQ(p->entries[10].red, 255);
    EXPECT_EQ(p->entries[10].kind, 1);
    EXPECT_EQ(p->entries[0].red, 200);
    // Ramp of 2: level 1 (255) is the base white; level 0 (black) goes to position 1.
    EXPECT_EQ(p->entries[1].red, 0);
    EXPECT_EQ(p->entries[1].kind, 3);
    // 13 free: cube 2 x 3 x 2 at the next empty positions, skipping position 10.
    EXPECT_EQ(p->count, 16 - 1);
    EXPECT_EQ(p->entries[11].kind, 3);
    EXPECT_EQ(p->entries[14].kind, 3);
    KSMde_free_palette(p);

    EXPECT_EQ(KSMde_get_bestmatch_palette(16, nullptr), nullptr);
    KSMde_logpalette *lp = KSMde_get_bestmatch_palette(8, nullptr);
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(lp->version, 0x300);
    // The system palette's 10 reserved greys 246..255 stay zero in the result; greys 246 to 255
    // occupy the ramp's levels 29 to 31, so 29 ramp levels and a 6 x 6 x 6 cube are added.
    EXPECT_EQ(lp->count, 255);
    EXPECT_EQ(lp->entries[250].red, 0);
    EXPECT_EQ(lp->entries[250].flags, 0);
    EXPECT_EQ(lp->entries[0].flags, KSMDE_PC_NOCOLLAPSE);
    EXPECT_EQ(lp->entries[28].red, 230); // level 28 of 32: trunc(28 / 31 x 255)
    safe_free(lp);

    KSMde_logpalette mine{};
    mine.count = 300 > 256 ? 256 : 300; // more than a 4-bit device holds: the first 16 count
    for (int i = 0; i < 256; ++i)
        mine.entries[i] = KSMde_logpalette_entry{uint8_t(i), 0, 0, 0};
    lp = KSMde_get_bestmatch_palette(4, &mine);
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(lp->count, 16);
    EXPECT_EQ(lp->entries[15].red, 15);
    EXPECT_EQ(lp->entries[15].flags, 0);
    safe_free(lp);
}

} // namespace
