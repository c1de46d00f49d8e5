// The grid size rules: tile size against the largest texture and the environment's setting, the
// image size and the square grids of an algorithm's natural size.
#include "ksm3d_internal.h"

#include <gtest/gtest.h>

namespace {

TEST(GridSizes, TileSizeRules) {
    struct Case {
        int setting, max_texture, tile;
    } cases[] = {
        {0, 0, 128},     // nothing known
        {0, 16384, 128}, // llvmpipe: at most 128
        {0, 1024, 128},  {0, 64, 64},       {64, 256, 64},
        {64, 16384, 64}, {256, 16384, 256}, // the setting may go above 128
        {512, 256, 256},                    // never above the largest texture
    };
    for (const Case &k : cases)
        EXPECT_EQ(ksm3d_tile_size_for(k.setting, k.max_texture), k.tile)
            << k.setting << " " << k.max_texture;
}

TEST(GridSizes, SettingsBelowTwoOrNotWholeNumbersAreRefused) {
    struct Case {
        const char *text;
        int value;
    } cases[] = {{"64", 64},  {"2", 2},  {"1", 0},
                 {"0", 0},    {"-5", 0}, {"abc", 0},
                 {"64x", 0},  {"", 0},   {"99999999999999", 0},
                 {nullptr, 0}};
    for (const Case &k : cases)
        EXPECT_EQ(ksm3d_parse_size("KSM3D_MAX_TILE_SIZE", k.text), k.value)
            << (k.text ? k.text : "(unset)");
}

TEST(GridSizes, LargestGridAndDetail) {
    int side = 0, tiles = 0;
    ksm3d_max_grid(1000, 300, 128, &side, &tiles);
    EXPECT_EQ(tiles, 8);
    EXPECT_EQ(side, 1017);
    EXPECT_EQ(ksm3d_grid_side(tiles, 128, 4), 509);
    EXPECT_EQ(ksm3d_grid_side(tiles, 128, 20), 1017);
    ksm3d_max_grid(1000, 300, 64, &side, &tiles);
    EXPECT_EQ(tiles, 16);
    EXPECT_EQ(side, 1009);
    ksm3d_max_grid(1, 1, 128, &side, &tiles);
    EXPECT_EQ(tiles, 1);
    EXPECT_EQ(side, 128);
    ksm3d_max_grid(300, 1000, 128, &side, &tiles); // square whichever side is longer
    EXPECT_EQ(side, 1017);
}

TEST(GridSizes, ImageSizeFromTheTileSize) {
    KSM3d_config c{};
    c.max_texture_size = 16384;
    c.image_size = 256;
    // Tile 128 (unless the environment says otherwise), wanted 256: two images of 128 a tile.
    const int t = ksm3d_tile_size(&c);
    const int k = 256 / t;
    EXPECT_EQ(ksm3d_image_size(&c), (t - 1) * k + 1);
    EXPECT_EQ(c.images_per_tile, k);
    EXPECT_EQ(c.image_size, k * t);
    EXPECT_EQ(c.tile_size, t);
}

} // namespace
