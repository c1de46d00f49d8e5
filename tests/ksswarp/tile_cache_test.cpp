// Memory sizing of the input tile cache and the cache itself: tile widths, slot counts, the
// whole input, the recency order, edge tiles and a read that fails.

#include "warp_kernels.h"
#include "warp_test_util.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using ksswarp::WarpRun;

namespace {

struct SizeCase {
    int bands, cell_bytes, cells, lines;
    int warp_type;
    double rotation;
    int tile_width;
};

void set_input(WarpRun &run, const SizeCase &c) {
    run.in_bands = c.bands;
    run.in_cell_bytes = c.cell_bytes;
    run.in_cells = c.cells;
    run.in_lines = c.lines;
    run.out_cells = 100;
    run.warp_type = c.warp_type;
    run.rotation = c.rotation;
}

TEST(KsswarpTileCache, TileWidthGrowsToSixtyFourKilobytes) {
    // 8 MB of address space: no input below fits whole.
    kestrum_test::EnvGuard memory("KSSWARP_MEMORY", "0 8000000");
    const SizeCase cases[] = {
        {4, 4, 1000, 1000, 1, 0, 64},   {5, 4, 1000, 1000, 1, 0, 60},
        {1, 1, 2000, 9000, 1, 0, 1024}, {1, 1, 500, 90000, 1, 0, 500},
        {1, 1, 40, 900000, 1, 0, 60},   {1, 1, 2000, 9000, 3, 30, 512},
        {1, 1, 2000, 9000, 3, 60, 64},  {1, 1, 2000, 9000, 3, 87, 64},
    };
    for (const SizeCase &c : cases) {
        WarpRun run;
        set_input(run, c);
        int count = 0;
        ASSERT_EQ(ksswarp::size_tile_cache(run, &count), 0);
        EXPECT_EQ(run.whole_input, 0);
        EXPECT_EQ(run.tile_width, c.tile_width) << c.bands << " " << c.cells << " " << c.rotation;
        EXPECT_GE(count, 1);
    }
}

TEST(KsswarpTileCache, SlotCountIsBoundByWantAndBudget) {
    SizeCase c{1, 1, 2000, 9000, 1, 0, 1024}; // tiles of 1024 x 64, two across
    {
        // Room for many: 2.1 times the tiles across, rounded up.
        kestrum_test::EnvGuard memory("KSSWARP_MEMORY", "0 8000000");
        WarpRun run;
        set_input(run, c);
        int count = 0;
        ASSERT_EQ(ksswarp::size_tile_cache(run, &count), 0);
        EXPECT_EQ(count, 5);
    }
    {
        // Room for the strip (100 x 64) and two tiles only.
        const int64_t budget = 100 * 64 + 2 * 65536 + 10;
        const std::string text = "0 " + std::to_string(static_cast<int64_t>(budget / 0.75) + 1);
        kestrum_test::EnvGuard memory("KSSWARP_MEMORY", text.c_str());
        WarpRun run;
        set_input(run, c);
        int count = 0;
        ASSERT_EQ(ksswarp::size_tile_cache(run, &count), 0);
        EXPECT_EQ(count, 2);
    }
    {
        kestrum_test::EnvGuard memory("KSSWARP_MEMORY", "0 60000");
        WarpRun run;
        set_input(run, c);
        int count = 0;
        std::string err = kestrum_test::capture_library_errors(
            [&] { EXPECT_EQ(ksswarp::size_tile_cache(run, &count), 12); });
        EXPECT_EQ(err, "Insufficient memory available to perform warp\n\n");
    }
    {
        // Physical memory for the whole input.
        kestrum_test::EnvGuard memory("KSSWARP_MEMORY", "30000000 0");
        WarpRun run;
        set_input(run, c);
        int count = 0;
        ASSERT_EQ(ksswarp::size_tile_cache(run, &count), 0);
        EXPECT_EQ(run.whole_input, 1);
        EXPECT_EQ(count, 2 * 141);
    }
}

// A dataset of three tiles across (64 x 64, the last 36 wide) whose cells hold x + 3 y
// (modulo 256), its run set up with `slots` slots.
struct ThreeTiles {
    explicit ThreeTiles(int slots, bool cut_short = false) {
        const std::string path = dir.file("tiles.kss");
        DatasetHeader *h = warp_test::raster_header(path, 164, 70, 1, CellType_Unsigned8BitInteger);
        warp_test::write_dataset(h, path, [](int x, int y, int) { return (x + 3 * y) % 256; });
        if (cut_short)
            truncate(h->DataFile, 164 * 66);
        ef_dshdr(h);
        eg_dshdr(&run.from_header, path.c_str());
        run.from_path = path;
        run.in_cells = 164;
        run.in_lines = 70;
        run.in_bands = 1;
        run.in_cell_bytes = 1;
        run.tiles_across = 3;
        run.tiles_down = 2;
        run.cache.slots.resize(static_cast<size_t>(slots));
        for (ksswarp::TileSlot &s : run.cache.slots) {
            s.bands = static_cast<unsigned char **>(malloc_or_die(sizeof(unsigned char *)));
            s.bands[0] = static_cast<unsigned char *>(malloc_or_die(64 * 64));
        }
        run.cache.slot_of_tile.assign(6, -1);
        run.cache.line_pointers.assign(1, nullptr);
        run.cache.spare_cell.assign(8, 0);
        ksswarp::init_tile_lru(run);
    }
    int value(int x, int y) { return *ksswarp::fetch_input_cell(run, x, y, 0); }
    int holder(int tile) const { return run.cache.slot_of_tile[static_cast<size_t>(tile)]; }

    kestrum_test::TempDir dir;
    WarpRun run;
};

TEST(KsswarpTileCache, LeastRecentlyUsedSlotIsRefilled) {
    ThreeTiles t(2);
    EXPECT_EQ(t.value(10, 5), 25);   // A
    EXPECT_EQ(t.value(70, 5), 85);   // B
    EXPECT_EQ(t.value(11, 6), 29);   // A again
    EXPECT_EQ(t.value(130, 5), 145); // C takes B's slot
    EXPECT_GE(t.holder(0), 0);
    EXPECT_EQ(t.holder(1), -1);
    EXPECT_EQ(t.holder(2), t.run.cache.mru - t.run.cache.slots.data());
    // The last column's tile is 36 cells wide, and the last cell of the input is found.
    EXPECT_EQ(t.value(163, 69), (163 + 3 * 69) % 256);
    EXPECT_EQ(t.value(128, 69), (128 + 3 * 69) % 256);
}

TEST(KsswarpTileCache, OneSlotAlternatesBetweenTiles) {
    ThreeTiles t(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.value(1, 1), 4);
        EXPECT_EQ(t.value(65, 66), (65 + 198) % 256);
    }
    EXPECT_EQ(t.run.cache.mru, t.run.cache.lru);
    EXPECT_EQ(t.run.cache.mru->more_recent, nullptr);
    EXPECT_EQ(t.run.cache.mru->less_recent, nullptr);
}

TEST(KsswarpTileCache, FailedReadIsShownOnceAndStopsTheRun) {
    ThreeTiles t(2, true);
    EXPECT_EQ(t.value(3, 2), 9);
    std::string err = kestrum_test::capture_library_errors([&] {
        t.value(3, 66);
        t.value(4, 67);
    });
    EXPECT_TRUE(t.run.cache.failed);
    EXPECT_EQ(err.rfind("Could not read input tile\n", 0), 0u) << err;
    EXPECT_EQ(err.find("Could not read input tile", 5), std::string::npos) << err;
    EXPECT_EQ(t.holder(3), -1); // the slot it was read into is empty
    EXPECT_EQ(t.value(3, 2), 9);
}

} // namespace
