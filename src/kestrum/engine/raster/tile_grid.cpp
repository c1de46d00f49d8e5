// Roaming tile grids.
#include "kestrum/engine/tile_grid.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Cells per tile along each axis on the lattice that the corners are placed on.
double lattice_width(const TileGrid *g) {
    // Tiles of a half-cell grid advance by half a cell less: with a tile width of 256, columns 0,
    // 1 and 2 start at cells 0, 255.5 and 511 instead of 0, 256 and 512.
    return g->half_cell ? g->tile_width - 0.5 : g->tile_width;
}
double lattice_height(const TileGrid *g) {
    return g->half_cell ? g->tile_height - 0.5 : g->tile_height;
}

// The corners of tile (column, row); they stay zero when the grid has no tile-space header.
void place_tile(TileGrid *g, tilenode *t) {
    if (g->header == nullptr)
        return;
    // Columns and rows may be negative after roaming left or up; column -1 starts at -w.
    const double w = lattice_width(g), h = lattice_height(g);
    const double x0 = t->column * w, y0 = t->row * h;
    cvt_cell_to_coord(g->header, x0, y0, &t->top_left);
    cvt_cell_to_coord(g->header, x0 + w, y0, &t->top_right);
    cvt_cell_to_coord(g->header, x0 + w, y0 + h, &t->bottom_right);
    cvt_cell_to_coord(g->header, x0, y0 + h, &t->bottom_left);
}

// The tile comes back unlinked and unannounced; the caller links it and then calls announce.
// Column and row must be set before place_tile, which computes the corners from them.
tilenode *new_tile(TileGrid *g, int32_t column, int32_t row) {
    tilenode *t = KSM_alloc_tilenode(g->tile_size);
    t->grid = g;
    t->column = column;
    t->row = row;
    place_tile(g, t);
    return t;
}

// In the strip functions this runs after the tile is linked but before the counts, totals and grid
// corners are updated, so the callback sees the old values there.
void announce(TileGrid *g, tilenode *t) {
    if (g->created)
        g->created(g, t);
}

// The callback comes before the free, so it can still read the tile. The tile's links may point to
// neighbours already freed and must not be followed.
void discard(TileGrid *g, tilenode *t) {
    if (g->destroyed)
        g->destroyed(g, t);
    KSM_free_tilenode(t);
}

tilenode *row_end(tilenode *t) {
    while (t->right)
        t = t->right;
    return t;
}

tilenode *column_end(tilenode *t) {
    while (t->down)
        t = t->down;
    return t;
}

// The first tile of every row, top to bottom.
std::vector<tilenode *> row_heads(const TileGrid *g) {
    // A snapshot, so callers can relink tiles while going through the rows.
    std::vector<tilenode *> heads;
    for (tilenode *t = g->first; t; t = t->down)
        heads.push_back(t);
    return heads;
}

// Every tile of the top row, left to right.
std::vector<tilenode *> row_tiles(tilenode *head) {
    // Goes right from whichever head is given; KSM_add_tile_strip_bottom passes the first tile of
    // the bottom row.
    std::vector<tilenode *> tiles;
    for (tilenode *t = head; t; t = t->right)
        tiles.push_back(t);
    return tiles;
}

// Copies the grid's corners from its four corner tiles. KSM_create_tiles takes them from the
// view's width and height instead, so they follow the tiles from the first strip change or rebuild
// on.
void take_corners(TileGrid *g) {
    tilenode *tl = g->first;
    if (tl == nullptr)
        return;
    tilenode *bl = column_end(tl);
    g->top_left = tl->top_left;
    g->top_right = row_end(tl)->top_right;
    g->bottom_left = bl->bottom_left;
    g->bottom_right = row_end(bl)->bottom_right;
}

// Makes columns x rows tiles from (c0, r0), linked and chained; the first is the grid's first.
void make_block(TileGrid *g, int32_t c0, int32_t r0) {
    // previous carries the next chain across row ends: a 3 x 2 block is chained (0,0), (1,0),
    // (2,0), (0,1), (1,1), (2,1). destroy_all walks this chain, so each strip function has to keep
    // it whole.
    tilenode *previous = nullptr;
    std::vector<tilenode *> above(g->columns, nullptr);
    for (int32_t r = 0; r < g->rows; ++r) {
        tilenode *left = nullptr;
        for (int32_t c = 0; c < g->columns; ++c) {
            tilenode *t = new_tile(g, c0 + c, r0 + r);
            if (previous)
                previous->next = t;
            else
                g->first = t;
            previous = t;
            t->left = left;
            if (left)
                left->right = t;
            t->up = above[c];
            if (above[c])
                above[c]->down = t;
            above[c] = t;
            left = t;
            announce(g, t);
        }
    }
}

void destroy_all(TileGrid *g) {
    tilenode *t = g->first;
    while (t) {
        tilenode *next = t->next;
        discard(g, t);
        t = next;
    }
    // Columns and rows keep their values, which KSM_roam_tile_info needs for the new block.
    g->first = nullptr;
}

// The extents along the rotated axes for a rotation of a degrees in [0, 360).
void rotated_extents(TileGrid *g, double a) {
    const Dscoord &tl = g->top_left, &tr = g->top_right, &br = g->bottom_right,
                  &bl = g->bottom_left;
    double across, down, ar;
    // Each quarter takes its differences between other corners and reduces a to the angle within
    // that quarter.
    if (a <= 90.0) {
        ar = a;
        across = tr.x - bl.x;
        down = tl.y - br.y;
    } else if (a < 180.0) {
        ar = a - 90.0;
        across = tl.x - br.x;
        down = bl.y - tr.y;
    } else if (a <= 270.0) {
        ar = a - 180.0;
        across = bl.x - tr.x;
        down = br.y - tl.y;
    } else {
        ar = a - 270.0;
        across = br.x - tl.x;
        down = tr.y - bl.y;
    }
    const double r = ar * kPi / 180.0;
    // With ar between 0 and 90 degrees the sum stays between 1 and about 1.414. The unreduced
    // angle would bring it to zero at 135 degrees, which is reduced to 45 here.
    const double d = std::cos(r) + std::sin(r);
    g->extent_across = across / d;
    g->extent_down = down / d;
}

// The tile-space header over the two corners; false when a corner cannot be converted.
bool make_header(TileGrid *g, double width, double height, double h0, const Dscoord &top_left,
                 const Dscoord &bottom_right) {
    ea_dshdr(&g->header);
    DatasetHeader *h = g->header;
    cp_coordspace_noalloc(&h->coordspace, g->coordspace);
    h->keep_version = 0;
    // The header starts as a vector one with the two corners as its extents, because they are
    // converted through it before the cell size is known; it becomes a raster header afterwards.
    h->DataType = DataType_Vector;
    h->vectorinfo.extents.TopLeftCorner = top_left;
    h->vectorinfo.extents.BottomRightCorner = bottom_right;
    double tlx, tly, brx, bry;
    // The corners are positions of the view's space, radians in latitude and longitude.
    if (cvt_header_coord_to_cell(h, &top_left, &tlx, &tly) != 0 ||
        cvt_header_coord_to_cell(h, &bottom_right, &brx, &bry) != 0)
        return false;
    h->DataType = DataType_Raster;
    RasterInfo &ri = h->rasterinfo;
    // The cast truncates, so h0 = 0.5 lifts a width of 511.5 to 512, while 512 stays 512.
    ri.NrOfCellsPerLine = static_cast<int32_t>(width + h0);
    ri.NrOfLines = static_cast<int32_t>(height + h0);
    ri.cellinfo.Xdimension = (brx - tlx) / width;
    ri.cellinfo.Ydimension = (bry - tly) / height;
    ri.RegistrationCoord = top_left;
    ri.RegistrationCellX = 0.0;
    ri.RegistrationCellY = 0.0;
    return true;
}

// Discards the tiles of an edge strip already unlinked from the grid, and shrinks the grid by a
// column or a row.
void drop_strip(TileGrid *g, const std::vector<tilenode *> &strip, bool column) {
    // g->first must already point into the remaining grid, as take_corners walks from it.
    for (tilenode *t : strip)
        discard(g, t);
    if (column) {
        g->columns -= 1;
        g->total_width -= g->tile_width;
    } else {
        g->rows -= 1;
        g->total_height -= g->tile_height;
    }
    take_corners(g);
}

} // namespace

extern "C" {

// The sizes are compared as signed numbers, so a negative size also gets the minimum. Zeroing the
// record gives new tiles the null links and zero corners that make_block and place_tile count on.
tilenode *KSM_alloc_tilenode(int32_t size) {
    // A record smaller than the head would be written past its end.
    size_t bytes = size > static_cast<int32_t>(sizeof(tilenode)) ? static_cast<size_t>(size)
                                                                 : sizeof(tilenode);
    void *p = malloc_or_die(bytes);
    std::memset(p, 0, bytes);
    return static_cast<tilenode *>(p);
}

void KSM_free_tilenode(tilenode *tile) {
    safe_free(tile);
}

// Returns 1, or 0 for a null grid, fewer than one column or row, or corners that cannot be
// converted. The grid is overwritten without releasing what it held, so one in use has to go
// through KSM_destroy_tiles first. Without a space or a corner, the tiles are made with zero
// corners.
int KSM_create_tiles(TileGrid *grid, int32_t tile_size, int32_t tile_width, int32_t tile_height,
                     int32_t columns, int32_t rows, double width_cells, double height_cells,
                     const CoordSpace *space, const Dscoord *top_left, const Dscoord *bottom_right,
                     uint8_t half_cell, TileCallback created, TileCallback destroyed) {
    if (grid == nullptr)
        return 0;
    std::memset(grid, 0, sizeof *grid);
    if (columns < 1 || rows < 1)
        return 0;
    if (space != nullptr && top_left != nullptr && bottom_right != nullptr) {
        const double h0 = half_cell ? 0.5 : 0.0;
        cp_coordspace(&grid->coordspace, space);
        double degrees = grid->coordspace->rotation * 180.0 / kPi;
        // fmod keeps the sign: -90 stays -90 and then becomes 270, while 450 becomes 90. This
        // precedes make_header, which copies the coordinate space with its rotation.
        degrees = std::fmod(degrees, 360.0);
        if (degrees < 0.0)
            degrees += 360.0;
        if (degrees >= 360.0) // a tiny negative angle rounds up to 360
            degrees = 0.0;
        grid->coordspace->rotation = degrees * kPi / 180.0;
        if (!make_header(grid, width_cells, height_cells, h0, *top_left, *bottom_right))
            return 0;
        // In a half-cell grid the corners lie half a cell inside: for a width of 512, at 0.5 and
        // 511.5.
        cvt_cell_to_coord(grid->header, h0, h0, &grid->top_left);
        cvt_cell_to_coord(grid->header, width_cells - h0, h0, &grid->top_right);
        cvt_cell_to_coord(grid->header, width_cells - h0, height_cells - h0, &grid->bottom_right);
        cvt_cell_to_coord(grid->header, h0, height_cells - h0, &grid->bottom_left);
        rotated_extents(grid, degrees);
        grid->origin_x = grid->top_left.x;
        grid->origin_y = grid->top_left.y;
    }
    // make_block and the functions it calls read these fields, so they are set before it runs.
    grid->tile_width = tile_width;
    grid->tile_height = tile_height;
    grid->columns = columns;
    grid->rows = rows;
    grid->total_width = columns * tile_width;
    grid->total_height = rows * tile_height;
    grid->tile_size = tile_size;
    grid->half_cell = half_cell;
    grid->created = created;
    grid->destroyed = destroyed;
    make_block(grid, 0, 0);
    return 1;
}

int KSM_destroy_tiles(TileGrid *grid) {
    if (grid == nullptr)
        return 1;
    // The tiles go first, while the callbacks can still use the header and the coordinate space.
    destroy_all(grid);
    ef_dshdr(grid->header);
    if (grid->coordspace) {
        ef_coordspace(grid->coordspace);
    }
    std::memset(grid, 0, sizeof *grid);
    return 1;
}

void KSM_add_tile_strip_left(TileGrid *g) {
    std::vector<tilenode *> heads = row_heads(g);
    tilenode *above = nullptr;
    for (size_t i = 0; i < heads.size(); ++i) {
        tilenode *old = heads[i];
        tilenode *t = new_tile(g, old->column - 1, old->row);
        t->right = old;
        old->left = t;
        // The new tile enters the chain between the end of the row above and the old head. Rows A
        // B and C D become X A B and Y C D, with B leading to Y and Y to C.
        t->next = old;
        t->up = above;
        if (above)
            above->down = t;
        if (i > 0)
            row_end(heads[i - 1])->next = t;
        above = t;
        if (i == 0)
            g->first = t;
        announce(g, t);
    }
    g->columns += 1;
    g->total_width += g->tile_width;
    take_corners(g);
}

void KSM_add_tile_strip_right(TileGrid *g) {
    std::vector<tilenode *> heads = row_heads(g);
    tilenode *above = nullptr;
    for (tilenode *head : heads) {
        tilenode *last = row_end(head);
        tilenode *t = new_tile(g, last->column + 1, last->row);
        t->left = last;
        last->right = t;
        // last->next is the head of the row below, or null in the bottom row; the new tile takes
        // it over.
        t->next = last->next;
        last->next = t;
        t->up = above;
        if (above)
            above->down = t;
        above = t;
        announce(g, t);
    }
    g->columns += 1;
    g->total_width += g->tile_width;
    take_corners(g);
}

void KSM_add_tile_strip_top(TileGrid *g) {
    std::vector<tilenode *> old_row = row_tiles(g->first);
    tilenode *old_first = g->first;
    tilenode *left = nullptr;
    for (size_t i = 0; i < old_row.size(); ++i) {
        tilenode *below = old_row[i];
        tilenode *t = new_tile(g, below->column, below->row - 1);
        t->down = below;
        below->up = t;
        t->left = left;
        if (left) {
            left->right = t;
            left->next = t;
        } else {
            g->first = t;
        }
        // The last new tile leads to the old first tile; the others get their next in the
        // following pass, through left.
        t->next = i + 1 == old_row.size() ? old_first : nullptr;
        left = t;
        announce(g, t);
    }
    g->rows += 1;
    g->total_height += g->tile_height;
    take_corners(g);
}

void KSM_add_tile_strip_bottom(TileGrid *g) {
    std::vector<tilenode *> old_row = row_tiles(column_end(g->first));
    tilenode *old_last = old_row.back();
    tilenode *left = nullptr;
    for (tilenode *above : old_row) {
        tilenode *t = new_tile(g, above->column, above->row + 1);
        t->up = above;
        above->down = t;
        t->left = left;
        if (left) {
            left->right = t;
            left->next = t;
        } else {
            old_last->next = t;
        }
        left = t;
        announce(g, t);
    }
    g->rows += 1;
    g->total_height += g->tile_height;
    take_corners(g);
}

bool KSM_remove_tile_strip_left(TileGrid *g) {
    // The last column stays, so each head has a right neighbour to take its place.
    if (g->columns <= 1)
        return false;
    std::vector<tilenode *> heads = row_heads(g);
    for (size_t i = 0; i < heads.size(); ++i) {
        tilenode *second = heads[i]->right;
        second->left = nullptr;
        // The chain of the row above led to the removed head; it now goes to the second tile.
        if (i > 0)
            row_end(heads[i - 1]->right)->next = second;
    }
    g->first = heads[0]->right;
    drop_strip(g, heads, true);
    return true;
}

bool KSM_remove_tile_strip_right(TileGrid *g) {
    if (g->columns <= 1)
        return false;
    std::vector<tilenode *> last;
    for (tilenode *head : row_heads(g))
        last.push_back(row_end(head));
    for (tilenode *t : last) {
        t->left->right = nullptr;
        // Bridges the chain over the removed tile, to the next row's head or to null in the bottom
        // row.
        t->left->next = t->next;
    }
    drop_strip(g, last, true);
    return true;
}

bool KSM_remove_tile_strip_top(TileGrid *g) {
    if (g->rows <= 1)
        return false;
    std::vector<tilenode *> strip = row_tiles(g->first);
    for (tilenode *t : strip)
        t->down->up = nullptr;
    // The chain needs no repair: the strip was its first part, and strip[0]->down starts the rest.
    g->first = strip[0]->down;
    drop_strip(g, strip, false);
    return true;
}

bool KSM_remove_tile_strip_bottom(TileGrid *g) {
    if (g->rows <= 1)
        return false;
    std::vector<tilenode *> strip = row_tiles(column_end(g->first));
    for (tilenode *t : strip)
        t->up->down = nullptr;
    // The row above now ends the chain; without this destroy_all would run into freed tiles.
    row_end(strip[0]->up)->next = nullptr;
    drop_strip(g, strip, false);
    return true;
}

// Moves the window by dc columns and dr rows. A shift smaller than the grid on both axes keeps the
// overlapping tiles: 4 columns from 0 moved by 1 gain column 4 and lose column 0. Otherwise no
// tile can be kept, and the block is rebuilt.
void KSM_roam_tile_info(TileGrid *g, int32_t dc, int32_t dr) {
    if (g == nullptr || g->first == nullptr)
        return;
    // Widened first, because the negative of INT32_MIN does not fit in 32 bits.
    const int64_t adc = dc < 0 ? -static_cast<int64_t>(dc) : dc;
    const int64_t adr = dr < 0 ? -static_cast<int64_t>(dr) : dr;
    if (adc < g->columns && adr < g->rows) {
        // Adding comes before removing, so the grid never has fewer tiles than before.
        for (int64_t i = 0; i < adc; ++i) {
            if (dc < 0) {
                KSM_add_tile_strip_left(g);
                KSM_remove_tile_strip_right(g);
            } else {
                KSM_add_tile_strip_right(g);
                KSM_remove_tile_strip_left(g);
            }
        }
        for (int64_t i = 0; i < adr; ++i) {
            if (dr < 0) {
                KSM_add_tile_strip_top(g);
                KSM_remove_tile_strip_bottom(g);
            } else {
                KSM_add_tile_strip_bottom(g);
                KSM_remove_tile_strip_top(g);
            }
        }
        return;
    }
    // Taken before destroy_all frees the first tile.
    const int32_t c0 = g->first->column + dc, r0 = g->first->row + dr;
    destroy_all(g);
    make_block(g, c0, r0);
    take_corners(g);
}

// Walks along the columns first, then the rows, from *start, which may be any tile and is not
// changed. Null comes back when the walk leaves the grid or there is no starting tile.
tilenode *KSMTileFromXYIndex(tilenode **start, int32_t column, int32_t row) {
    tilenode *t = start ? *start : nullptr;
    while (t && t->column < column)
        t = t->right;
    while (t && t->column > column)
        t = t->left;
    while (t && t->row < row)
        t = t->down;
    while (t && t->row > row)
        t = t->up;
    return t;
}

// Visits the tiles row by row, both corners included, and returns the number of rows: (1,0) to
// (2,1) makes four visits and returns 2. The links are read after visit, so it must not free or
// relink tiles.
int32_t KSM_traverse_tile_block(void *value, tilenode *top_left, tilenode * /*top_right*/,
                                tilenode * /*bottom_left*/, tilenode *bottom_right,
                                void (*visit)(void *value, tilenode *tile)) {
    if (top_left == nullptr || bottom_right == nullptr || bottom_right->row < top_left->row)
        return 0;
    int32_t rows = 0;
    for (tilenode *head = top_left; head; head = head->down) {
        for (tilenode *t = head; t; t = t->right) {
            visit(value, t);
            if (t->column == bottom_right->column)
                break;
        }
        ++rows;
        if (head->row == bottom_right->row)
            break;
    }
    return rows;
}

} // extern "C"
