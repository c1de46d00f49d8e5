// Roaming tile grids: links, the row-major chain, callbacks, roaming and tile corners.

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/tile_grid.h"
#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int, int>; // column, row

// Tile numbers in the order the callbacks arrive, so that tests can check the sequence as well as
// the set of tiles made and destroyed.
struct Log {
    std::vector<Cell> created, destroyed;
};
// The callbacks receive just the grid and the tile, so the log reaches them through this global.
// While it is null they still check the payload but record nothing.
Log *g_log = nullptr;

// Tile record with caller data after the head.
struct MyTile {
    // Must stay the first member: the callbacks cast the tilenode pointer to MyTile, and the grid
    // learns the full record size from the sizeof(MyTile) given at creation.
    tilenode head;
    int payload;
};

// The tile must already carry its numbers when this runs, since the payload is derived from them:
// column 3, row 1 gives 3001.
void on_created(TileGrid *, tilenode *t) {
    MyTile *m = reinterpret_cast<MyTile *>(t);
    EXPECT_EQ(m->payload, 0); // zero-filled
    m->payload = 1000 * t->column + t->row;
    if (g_log)
        g_log->created.push_back({t->column, t->row});
}

void on_destroyed(TileGrid *, tilenode *t) {
    // A mismatch means that the tile was renumbered, or its caller data overwritten, at some time
    // between the two callbacks.
    EXPECT_EQ(reinterpret_cast<MyTile *>(t)->payload, 1000 * t->column + t->row);
    if (g_log)
        g_log->destroyed.push_back({t->column, t->row});
}

// Checks every invariant of a grid whose top-left tile is numbered (c0, r0); returns the tiles
// in chain order. A grid just made keeps the corners of the view until it first moves.
std::vector<tilenode *> check_grid(const TileGrid &g, int c0, int r0, bool moved = true) {
    // The chain is collected first, so that the links can be checked by index: the tile at column
    // offset c and row offset r belongs at r * columns + c. With 3 columns, offset (1, 1) is entry
    // 4.
    std::vector<tilenode *> chain;
    for (tilenode *t = g.first; t; t = t->next)
        chain.push_back(t);
    EXPECT_EQ(chain.size(), static_cast<size_t>(g.columns * g.rows));
    EXPECT_EQ(g.total_width, g.columns * g.tile_width);
    EXPECT_EQ(g.total_height, g.rows * g.tile_height);
    // The function returns a value, so a fatal ASSERT cannot be used here; this return keeps the
    // indexing below within the chain.
    if (chain.size() != static_cast<size_t>(g.columns * g.rows))
        return chain;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            tilenode *t = chain[r * g.columns + c];
            EXPECT_EQ(t->column, c0 + c);
            EXPECT_EQ(t->row, r0 + r);
            // Tiles point back at the grid structure itself, so its address has to stay the same
            // as long as the tiles exist.
            EXPECT_EQ(t->grid, &g);
            // Links are null at the outer edge of the block. After strips are added or removed,
            // this catches a neighbour still pointing at a destroyed tile or not yet joined to a
            // new one.
            EXPECT_EQ(t->left, c > 0 ? chain[r * g.columns + c - 1] : nullptr);
            EXPECT_EQ(t->right, c + 1 < g.columns ? chain[r * g.columns + c + 1] : nullptr);
            EXPECT_EQ(t->up, r > 0 ? chain[(r - 1) * g.columns + c] : nullptr);
            EXPECT_EQ(t->down, r + 1 < g.rows ? chain[(r + 1) * g.columns + c] : nullptr);
        }
    }
    if (!moved)
        return chain;
    // Compares exactly, without a tolerance: the grid's corners should be the same values as those
    // of its outer tiles, not recomputed ones that differ by rounding.
    auto same = [](const Dscoord &a, const Dscoord &b) { return a.x == b.x && a.y == b.y; };
    EXPECT_TRUE(same(g.top_left, chain.front()->top_left));
    EXPECT_TRUE(same(g.top_right, chain[g.columns - 1]->top_right));
    EXPECT_TRUE(same(g.bottom_left, chain[(g.rows - 1) * g.columns]->bottom_left));
    EXPECT_TRUE(same(g.bottom_right, chain.back()->bottom_right));
    return chain;
}

// The rotation is in radians. The texts are literals behind const_cast, so nothing may write to or
// free the strings of this structure.
CoordSpace en_space(double rotation = 0.0) {
    CoordSpace s{};
    s.datum = const_cast<char *>("WGS84");
    s.projection = const_cast<char *>("NUTM11");
    s.coordinate_type = CoordSys_EN;
    s.units = const_cast<char *>("METERS");
    s.rotation = rotation;
    s.unit_factor = 1.0;
    return s;
}

// A grid over 256 x 128 cells of 2 m from (1000, 2000), tiles of 64 x 64 cells.
struct Fixture {
    TileGrid grid{};
    Log log;
    Fixture(int columns, int rows, bool half = false) {
        // Has to be set before KSM_create_tiles, which already calls on_created for the first
        // tiles.
        g_log = &log;
        CoordSpace space = en_space();
        // 256 cells of 2 m reach from x 1000 to 1512, and 128 lines from y 2000 down to 1744, as y
        // falls while line numbers rise.
        Dscoord tl{1000, 2000, 0}, br{1512, 1744, 0};
        EXPECT_EQ(KSM_create_tiles(&grid, sizeof(MyTile), 64, 64, columns, rows, 256, 128, &space,
                                   &tl, &br, half, on_created, on_destroyed),
                  1);
    }
    // The grid goes first, while g_log still points at the log: on_destroyed runs for the
    // remaining tiles, and the members outlive the destructor's body.
    ~Fixture() {
        KSM_destroy_tiles(&grid);
        g_log = nullptr;
    }
};

TEST(TileGrid, CreateNumbersLinksAndCallsBack) {
    Fixture f(3, 2);
    check_grid(f.grid, 0, 0, false);
    // The block's corners are those of the view: cells (0, 0) and (256, 128) of 2 m.
    EXPECT_EQ(f.grid.top_left.x, 1000.0);
    // Three columns of 64 cells cover 192 cells, yet the right corner is that of cell 256: 1000 +
    // 2 * 256. This is why check_grid was told that the grid has not moved.
    EXPECT_EQ(f.grid.bottom_right.x, 1512.0);
    EXPECT_EQ(f.grid.bottom_right.y, 1744.0);
    EXPECT_EQ(f.grid.extent_across, 512.0);
    EXPECT_EQ(f.grid.extent_down, 256.0);
    // Creation runs row by row from the top-left tile, the same order as the chain.
    EXPECT_EQ(f.log.created, (std::vector<Cell>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    EXPECT_TRUE(f.log.destroyed.empty());
}

// A move smaller than the grid adds strips on one side and removes them on the other; a move by
// the full number of columns or rows, or more, leaves no tile in view and rebuilds the grid.
TEST(TileGrid, RoamingMovesStripsAndKeepsTilesInView) {
    struct Case {
        int columns, rows, dc, dr;
        int c0, r0;     // new first tile
        bool rebuilt;   // every old tile destroyed
        // Counts each strip at full length. A move of (2, -2) on 4 x 3 makes 2 columns of 3 and 2
        // rows of 4, so 14 tiles, although 10 positions are new: 4 tiles made for one direction
        // leave again in the other.
        size_t created; // tiles made by the move
    } cases[] = {
        {3, 2, 1, 0, 1, 0, false, 2},    {3, 2, -1, 0, -1, 0, false, 2},
        {3, 2, 0, 1, 0, 1, false, 3},    {3, 2, 0, -1, 0, -1, false, 3},
        {4, 2, -5, 0, -5, 0, true, 8},   {4, 2, 0, 0, 0, 0, false, 0},
        {4, 3, 2, -2, 2, -2, false, 14}, {4, 3, -3, 1, -3, 1, false, 13},
        {4, 3, 4, 0, 4, 0, true, 12},    {2, 2, 0, -2, 0, -2, true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dc << "," << c.dr << " on " << c.columns << "x" << c.rows);
        Fixture f(c.columns, c.rows);
        std::vector<tilenode *> before = check_grid(f.grid, 0, 0, false);
        // Drops the tiles logged while the fixture was built, so that the count below covers the
        // move alone.
        f.log.created.clear();
        KSM_roam_tile_info(&f.grid, c.dc, c.dr);
        EXPECT_EQ(f.grid.columns, c.columns);
        EXPECT_EQ(f.grid.rows, c.rows);
        // The corners are checked even for the move of (0, 0). That case uses 4 x 2 tiles of 64
        // cells, which span the 256 x 128 view exactly, so view corners and tile corners agree.
        std::vector<tilenode *> after = check_grid(f.grid, c.c0, c.r0);
        EXPECT_EQ(f.log.created.size(), c.created);
        // Every tile that stays in view survives as the same record, unless the grid was rebuilt.
        std::set<Cell> destroyed(f.log.destroyed.begin(), f.log.destroyed.end());
        // The set is as large as the list only if no tile number was destroyed twice.
        EXPECT_EQ(destroyed.size(), f.log.destroyed.size());
        for (const Cell &d : f.log.destroyed) {
            // Uses the view after the move. After a rebuild the check is skipped, since all the
            // old tiles go whatever their position.
            bool in_view = d.first >= c.c0 && d.first < c.c0 + c.columns && d.second >= c.r0 &&
                           d.second < c.r0 + c.rows;
            if (!c.rebuilt)
                EXPECT_FALSE(in_view) << d.first << "," << d.second;
        }
        if (c.rebuilt)
            EXPECT_EQ(f.log.destroyed.size(), before.size());
        for (tilenode *t : after) {
            // Compares addresses and does not read the old records, some of which have been
            // destroyed. A new tile may reuse a freed address, so a match is required for
            // surviving tiles but never ruled out for new ones.
            bool is_old = false;
            for (tilenode *o : before)
                is_old |= o == t;
            // The grid began at tile (0, 0), so the old view held columns 0 to columns - 1 and
            // rows 0 to rows - 1.
            bool was_in_view =
                t->column < c.columns && t->row < c.rows && t->column >= 0 && t->row >= 0;
            if (!c.rebuilt && was_in_view)
                EXPECT_TRUE(is_old) << t->column << "," << t->row;
        }
    }
}

TEST(TileGrid, RoamRightDestroysLeftColumnAndCreatesColumnThree) {
    Fixture f(3, 2);
    f.log.created.clear();
    KSM_roam_tile_info(&f.grid, 1, 0);
    // Both strips are handled from top to bottom. The new column continues the numbering at 3;
    // numbers are not reused when column 0 leaves.
    EXPECT_EQ(f.log.destroyed, (std::vector<Cell>{{0, 0}, {0, 1}}));
    EXPECT_EQ(f.log.created, (std::vector<Cell>{{3, 0}, {3, 1}}));
    EXPECT_EQ(f.grid.first->column, 1);
    EXPECT_EQ(f.grid.first->row, 0);
}

// A grid keeps at least one row and one column: each removal reports false and leaves the single
// tile, its numbers and the grid's corners as they were.
TEST(TileGrid, LastStripCannotBeRemoved) {
    Fixture f(1, 1);
    EXPECT_FALSE(KSM_remove_tile_strip_top(&f.grid));
    EXPECT_FALSE(KSM_remove_tile_strip_bottom(&f.grid));
    EXPECT_FALSE(KSM_remove_tile_strip_left(&f.grid));
    EXPECT_FALSE(KSM_remove_tile_strip_right(&f.grid));
    // Passing false matters here: the corners are still those of the 256 x 128 view, not of the
    // single 64 x 64 tile.
    check_grid(f.grid, 0, 0, false);
    EXPECT_TRUE(f.log.destroyed.empty());
    KSM_add_tile_strip_bottom(&f.grid);
    KSM_add_tile_strip_right(&f.grid);
    // Adding a strip counts as a move, so from here on the corners must match the outer tiles.
    check_grid(f.grid, 0, 0);
    EXPECT_TRUE(KSM_remove_tile_strip_bottom(&f.grid));
    EXPECT_TRUE(KSM_remove_tile_strip_left(&f.grid));
    // Of the 2 x 2 block, removing the bottom row and then the left column leaves the tile at
    // column 1, row 0.
    check_grid(f.grid, 1, 0);
}

TEST(TileGrid, LookUpByNumbers) {
    Fixture f(3, 3);
    KSM_roam_tile_info(&f.grid, -1, 1); // columns -1..1, rows 1..3
    // Numbers are absolute and keep their values through roaming, so column 0 is now the middle
    // column and row 2 the middle row.
    tilenode *mid = KSMTileFromXYIndex(&f.grid.first, 0, 2);
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->column, 0);
    EXPECT_EQ(mid->row, 2);
    struct Case {
        int column, row;
        bool found;
    } cases[] = {{-1, 1, true},  {1, 3, true},  {-1, 3, true}, {2, 2, false},
                 {-2, 2, false}, {0, 0, false}, {0, 4, false}};
    for (const Case &c : cases) {
        // The search may begin at any tile of the grid. Starting from the middle one, it has to go
        // left and up as well as right and down, and still return null for numbers beyond each
        // side.
        for (tilenode *start : {f.grid.first, mid}) {
            tilenode *t = KSMTileFromXYIndex(&start, c.column, c.row);
            EXPECT_EQ(t != nullptr, c.found) << c.column << "," << c.row;
            if (t) {
                EXPECT_EQ(t->column, c.column);
                EXPECT_EQ(t->row, c.row);
            }
        }
    }
    // The grid itself may be passed: its first member is its first tile.
    EXPECT_EQ(KSMTileFromXYIndex(reinterpret_cast<tilenode **>(&f.grid), 0, 2), mid);
}

// The first argument is the caller's pointer, handed through KSM_traverse_tile_block unchanged;
// here it is the list of visited tiles.
void record_visit(void *value, tilenode *t) {
    static_cast<std::vector<Cell> *>(value)->push_back({t->column, t->row});
}

TEST(TileGrid, TraverseBlock) {
    Fixture f(3, 3);
    auto at = [&](int c, int r) { return KSMTileFromXYIndex(&f.grid.first, c, r); };
    // The result is the number of rows walked, not of tiles. From (2, 0) to (1, 1) the end column
    // lies left of the start, so each row runs on to the grid's edge: one tile in each of two
    // rows.
    struct Case {
        Cell from, to;
        std::vector<Cell> visited;
        int rows;
    } cases[] = {
        {{0, 0}, {1, 1}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2},
        {{1, 1}, {2, 2}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, 2},
        {{2, 0}, {2, 0}, {{2, 0}}, 1},
        {{2, 0}, {1, 1}, {{2, 0}, {2, 1}}, 2}, // rows end at the grid's edge
        {{0, 2}, {2, 0}, {}, 0},               // bottom-right above top-left
    };
    for (const Case &c : cases) {
        std::vector<Cell> seen;
        tilenode *tl = at(c.from.first, c.from.second), *br = at(c.to.first, c.to.second);
        // The other two corners may be null, as the top-left and bottom-right tiles are enough to
        // fix the block.
        EXPECT_EQ(KSM_traverse_tile_block(&seen, tl, nullptr, nullptr, br, record_visit), c.rows);
        EXPECT_EQ(seen, c.visited);
    }
}

TEST(TileGrid, DestroyCallsBackInChainOrderAndClears) {
    Log log;
    g_log = &log;
    TileGrid grid{};
    ASSERT_EQ(KSM_create_tiles(&grid, sizeof(MyTile), 8, 8, 2, 2, 16, 16, nullptr, nullptr, nullptr,
                               0, on_created, on_destroyed),
              1);
    // Without a coordinate space the tiles are made with zero corners.
    for (tilenode *t = grid.first; t; t = t->next)
        EXPECT_EQ(t->bottom_right.x, 0.0);
    // The new row gets number -1 and goes to the head of the chain, so its tiles must also be the
    // first ones destroyed below.
    KSM_add_tile_strip_top(&grid);
    check_grid(grid, 0, -1);
    EXPECT_EQ(KSM_destroy_tiles(&grid), 1);
    EXPECT_EQ(log.destroyed, (std::vector<Cell>{{0, -1}, {1, -1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    TileGrid zero{};
    // The whole structure is compared, so sizes, corners and callbacks must be zeroed too, not
    // just the tile pointers.
    EXPECT_EQ(std::memcmp(&grid, &zero, sizeof grid), 0);
    g_log = nullptr;
}

TEST(TileGrid, CreationFailures) {
    EXPECT_EQ(KSM_create_tiles(nullptr, sizeof(tilenode), 8, 8, 2, 2, 16, 16, nullptr, nullptr,
                               nullptr, 0, nullptr, nullptr),
              0);
    // Latitude-longitude coordinates on a raw datum cannot be converted to cells.
    CoordSpace bad{};
    bad.datum = const_cast<char *>("RAW");
    bad.projection = const_cast<char *>("RAW");
    bad.coordinate_type = CoordSys_LL;
    bad.units = const_cast<char *>("natural");
    Dscoord tl{0, 1, 0}, br{1, 0, 0};
    TileGrid grid{};
    EXPECT_EQ(KSM_create_tiles(&grid, sizeof(tilenode), 8, 8, 2, 2, 16, 16, &bad, &tl, &br, 0,
                               nullptr, nullptr),
              0);
    // The failure comes after the header was made but before the first tile, so a grid whose
    // creation returned 0 still has to be passed to KSM_destroy_tiles.
    EXPECT_NE(grid.header, nullptr);
    EXPECT_EQ(grid.first, nullptr);
    KSM_destroy_tiles(&grid);
}

TEST(TileGrid, TileCornersFollowTheCellLattice) {
    for (bool half : {false, true}) {
        Fixture f(4, 2, half);
        // With the half flag a tile advances by 63.5 cells instead of 64, and a tile's corners lie
        // at its numbers times this width. Tile (1, 1) then starts at x 1127 instead of 1128.
        const double w = half ? 63.5 : 64.0;
        // Cells of 2 m from (1000, 2000), y downwards.
        auto x_of = [](double cell) { return 1000.0 + 2.0 * cell; };
        auto y_of = [](double line) { return 2000.0 - 2.0 * line; };
        tilenode *t = KSMTileFromXYIndex(&f.grid.first, 1, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_DOUBLE_EQ(t->top_left.x, x_of(w));
        EXPECT_DOUBLE_EQ(t->top_left.y, y_of(w));
        EXPECT_DOUBLE_EQ(t->bottom_right.x, x_of(2 * w));
        EXPECT_DOUBLE_EQ(t->bottom_right.y, y_of(2 * w));
        EXPECT_DOUBLE_EQ(t->top_right.x, x_of(2 * w));
        EXPECT_DOUBLE_EQ(t->bottom_left.y, y_of(2 * w));
        // The header describes the view and not the tiles: 256 cells per line, with a cell size of
        // (1512 - 1000) / 256 = 2.
        EXPECT_EQ(f.grid.header->rasterinfo.NrOfCellsPerLine, 256);
        EXPECT_DOUBLE_EQ(f.grid.header->rasterinfo.cellinfo.Xdimension, 2.0);
        // After roaming the grid's corners are those of its outer tiles.
        KSM_roam_tile_info(&f.grid, -1, 0);
        // The columns are now -1 to 2, so the block runs from -1 to 3 tile widths: x 872 to 1384
        // for whole tiles.
        EXPECT_DOUBLE_EQ(f.grid.top_left.x, x_of(-w));
        EXPECT_DOUBLE_EQ(f.grid.bottom_right.x, x_of(3 * w));
        EXPECT_DOUBLE_EQ(f.grid.bottom_right.y, y_of(2 * w));
    }
}

TEST(TileGrid, LatitudeLongitudeTileCornersFollowTheCellLattice) {
    // A view of 256 x 128 cells of 0.001 degrees in "GEODETIC", whose corners are radians.
    constexpr double deg = 3.141592653589793 / 180.0, step = 0.001, lon = 146.5, lat = -37.2;
    CoordSpace space = en_space();
    space.projection = const_cast<char *>("GEODETIC");
    space.coordinate_type = CoordSys_LL;
    space.units = const_cast<char *>("natural");
    // The corners are converted to radians here, while the header's cell size is expected back in
    // degrees. Mixing the two units would put the tile corners off by a factor of about 57.
    Dscoord tl{lon * deg, lat * deg, 0}, br{(lon + 256 * step) * deg, (lat - 128 * step) * deg, 0};
    TileGrid grid{};
    ASSERT_EQ(KSM_create_tiles(&grid, sizeof(tilenode), 64, 64, 4, 2, 256, 128, &space, &tl, &br, 0,
                               nullptr, nullptr),
              1);
    EXPECT_NEAR(grid.header->rasterinfo.cellinfo.Xdimension, step, 1e-12);
    tilenode *t = KSMTileFromXYIndex(&grid.first, 1, 1);
    ASSERT_NE(t, nullptr);
    // Tile (1, 1) starts 64 cells east and 64 cells south of the view's corner, so longitude grows
    // and latitude falls by 0.064 degrees.
    EXPECT_NEAR(t->top_left.x, (lon + 64 * step) * deg, 1e-12);
    EXPECT_NEAR(t->top_left.y, (lat - 64 * step) * deg, 1e-12);
    EXPECT_NEAR(t->bottom_right.x, (lon + 128 * step) * deg, 1e-12);
    EXPECT_NEAR(t->bottom_right.y, (lat - 128 * step) * deg, 1e-12);
    // Four by two tiles of 64 cells fill the view exactly, so its corner is also the end of the
    // last tile.
    EXPECT_NEAR(grid.bottom_right.x, br.x, 1e-12);
    EXPECT_NEAR(grid.bottom_right.y, br.y, 1e-12);
    KSM_destroy_tiles(&grid);
}

TEST(TileGrid, BlockCornersExtentsAndRotation) {
    struct Case {
        // The grid stores the rotation brought into the range from 0 to 360 degrees: -90 becomes
        // 270, and 400 becomes 40.
        double rotation_degrees, stored_degrees;
    } cases[] = {{0, 0}, {30, 30}, {-90, 270}, {400, 40}, {135, 135}, {200, 200}, {300, 300}};
    const double pi = std::acos(-1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation_degrees);
        for (bool half : {false, true}) {
            // A square block of 100 x 100 cells of 3 m whose top-left corner is at the origin:
            // its rotated bottom-right corner from a raster header of its own.
            CoordSpace space = en_space(c.rotation_degrees * pi / 180.0);
            DatasetHeader square{};
            square.coordspace = space;
            square.DataType = DataType_Raster;
            square.rasterinfo.cellinfo.Xdimension = square.rasterinfo.cellinfo.Ydimension = 3.0;
            Dscoord tl{0, 0, 0}, br;
            // With a rotation, the bottom-right corner is not simply (300, -300), so the library's
            // own cell conversion supplies it. The zeroed registration of this header puts cell
            // (0, 0) at the origin, in agreement with tl.
            ASSERT_EQ(cvt_cell_to_coord(&square, 100, 100, &br), 0);
            TileGrid grid{};
            ASSERT_EQ(KSM_create_tiles(&grid, sizeof(tilenode), 10, 10, 1, 1, 100, 100, &space, &tl,
                                       &br, half, nullptr, nullptr),
                      1);
            const double h0 = half ? 0.5 : 0.0;
            // The cell size must be recovered from two opposite corners and the rotation. Plain x
            // and y differences would not do: they change with the angle, while the cells stay 3
            // m.
            EXPECT_NEAR(grid.header->rasterinfo.cellinfo.Xdimension, 3.0, 1e-9);
            EXPECT_NEAR(grid.header->rasterinfo.cellinfo.Ydimension, 3.0, 1e-9);
            EXPECT_EQ(grid.header->rasterinfo.NrOfCellsPerLine, 100);
            EXPECT_NEAR(grid.coordspace->rotation, c.stored_degrees * pi / 180.0, 1e-12);
            Dscoord want;
            // With the half flag the block starts at the centre of the first cell, (0.5, 0.5),
            // instead of its outer corner.
            cvt_cell_to_coord(grid.header, h0, h0, &want);
            EXPECT_DOUBLE_EQ(grid.top_left.x, want.x);
            EXPECT_DOUBLE_EQ(grid.origin_x, want.x);
            EXPECT_DOUBLE_EQ(grid.origin_y, want.y);
            // Along the rotated axes the square measures its side less the half cells.
            const double side = 3.0 * (100 - 2 * h0);
            EXPECT_NEAR(grid.extent_across, side, 1e-6);
            EXPECT_NEAR(grid.extent_down, side, 1e-6);
            KSM_destroy_tiles(&grid);
        }
    }
}

} // namespace
