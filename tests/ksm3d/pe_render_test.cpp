// The off-screen renderer's sizing: the render tile shrinks until the strip's estimate fits the
// memory limit, never below 32 unless the strip itself is smaller; the limit's setting.
#include "pe_render.h"

#include <gtest/gtest.h>

namespace {

TEST(PeRender, TileSizeFitsTheMemoryLimit) {
    KSM3d_config small{};
    small.max_viewport[0] = 200;
    small.max_viewport[1] = 300;
    struct Case {
        int width, height;
        const KSM3d_config *config;
        uint64_t limit;
        int tile;
    } cases[] = {
        {480, 360, nullptr, 1ull << 40, 360},   // the smaller side
        {2000, 1500, nullptr, 1ull << 40, 512}, // no configuration yet: at most 512
        {2000, 1500, &small, 1ull << 40, 200},  // the viewport's limits
        {480, 360, nullptr, 50000, 32},         // stops at 32
        {480, 180, nullptr, 50000, 48},         // (3 x 4 + 9) x 48 x 48 = 48384 fits
        {480, 180, nullptr, 20000, 32},
        {20, 360, nullptr, 1000, 20},       // a side below 32 stays
        {100000, 100000, nullptr, 100, 32}, // a huge strip: still 32
        {480, 360, nullptr, (360 / 300 * 4 + 9) * 300ull * 300, 300},
    };
    for (const Case &k : cases)
        EXPECT_EQ(ksm3d_pe_calc_tile_size(k.width, k.height, k.config, k.limit), k.tile)
            << k.width << " x " << k.height << " limit " << k.limit;
}

TEST(PeRender, MemoryLimitSetting) {
    const uint64_t physical = 8ull << 30;
    struct Case {
        const char *text;
        uint64_t limit;
    } cases[] = {
        {nullptr, physical / 4},
        {"", physical / 4},
        {"0", physical / 4},
        {"-5", physical / 4},
        {"abc", physical / 4},
        {"50000x", physical / 4},
        {"50000", 50000},
        {"17179869184", 17179869184ull},           // above 32 bits
        {"99999999999999999999999", physical / 4}, // out of range
    };
    for (const Case &k : cases)
        EXPECT_EQ(ksm3d_pe_parse_memory_limit(k.text, physical), k.limit)
            << (k.text ? k.text : "(absent)");
}

} // namespace
