// The coordinate space a choice of datum and projection makes, and the terrain grid sizes.
#include "alg_pages.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "ksm3d/ksm3d.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Type and units follow the newly chosen pair: going from SUTM55 to GEODETIC turns METERS into
// natural though the type stays EN, and a pair that is RAW in both parts gives type RAW with
// meters.
TEST(AlgPage, ChosenSpaceTakesTypeAndUnitsFromTheChoice) {
    struct Case {
        const char *datum, *projection, *units; // the algorithm's space
        int type;
        const char *new_datum, *new_projection;
        int want_type;
        const char *want_units;
    } cases[] = {
        {"WGS84", "SUTM55", "METERS", CoordSys_EN, "RAW", "RAW", CoordSys_RAW, "meters"},
        {"raw", "Raw", "meters", CoordSys_RAW, "WGS84", "SUTM55", CoordSys_EN, "natural"},
        {"WGS84", "SUTM55", "METERS", CoordSys_EN, "WGS84", "GEODETIC", CoordSys_EN, "natural"},
        {"RAW", "RAW", "meters", CoordSys_RAW, "WGS84", "GEODETIC", CoordSys_EN, "natural"},
        // Only the projection is RAW: neither rule applies.
        {"WGS84", "SUTM55", "METERS", CoordSys_EN, "WGS84", "RAW", CoordSys_EN, "METERS"},
    };
    for (const Case &c : cases) {
        CoordSpace old{};
        old.datum = strsave(c.datum);
        old.projection = strsave(c.projection);
        old.units = strsave(c.units);
        old.coordinate_type = c.type;
        // The projection is passed before the datum, the reverse of the table's order; both are
        // strings, so a swap would still compile.
        CoordSpace *space = alg_chosen_space(&old, c.new_projection, c.new_datum);
        ASSERT_NE(space, nullptr);
        EXPECT_STREQ(space->datum, c.new_datum);
        EXPECT_STREQ(space->projection, c.new_projection);
        EXPECT_EQ(space->coordinate_type, c.want_type) << c.new_datum << " " << c.new_projection;
        EXPECT_STREQ(space->units, c.want_units) << c.new_datum << " " << c.new_projection;
        ef_coordspace(space);
        // old itself is on the stack, so only the strings saved into it are freed.
        ef_coordspace_contents(&old);
    }
}

// The longer dimension is divided by tile - 1 and rounded up, and the side is tiles * (tile - 1) +
// 1: 1000 / 127 gives 8 tiles and 8 * 127 + 1 = 1017, while 128 / 127 already takes 2 tiles.
TEST(TerrainGrid, SquareGridOfWholeTiles) {
    struct Case {
        int cells, lines, tile, requested;
        int side, tiles, requested_side;
    } cases[] = {
        {1000, 300, 128, 4, 1017, 8, 509}, {1000, 300, 128, 20, 1017, 8, 1017},
        {300, 1000, 128, 1, 1017, 8, 128}, {1, 1, 128, 1, 128, 1, 128},
        {127, 127, 128, 1, 128, 1, 128},   {128, 127, 128, 2, 255, 2, 255},
        {1000, 300, 64, 3, 1009, 16, 190}, {1000, 300, 2, 0, 1001, 1000, 2},
    };
    for (const Case &c : cases) {
        int side = 0, tiles = 0;
        ksm3d_max_grid(c.cells, c.lines, c.tile, &side, &tiles);
        EXPECT_EQ(side, c.side) << c.cells << "x" << c.lines << " tile " << c.tile;
        EXPECT_EQ(tiles, c.tiles) << c.cells << "x" << c.lines << " tile " << c.tile;
        // The requested tile count is held between 1 and the maximum: 4 gives 4 * 127 + 1 = 509,
        // 20 is cut to 8, and 0 is raised to 1.
        EXPECT_EQ(ksm3d_grid_side(tiles, c.tile, c.requested), c.requested_side)
            << c.cells << "x" << c.lines << " requested " << c.requested;
    }
}

} // namespace
