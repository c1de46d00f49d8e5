#pragma once
// Roaming tile grids: a rectangular block of equal tiles covering the area of a view. Panning adds
// whole columns or rows of tiles on one side and removes them on the other, so that tiles still in
// view keep their contents; a jump larger than the grid rebuilds it. The caller chooses the size
// of a tile record (its own data follows the tilenode head) and is told through two callbacks when
// a tile is made and when it is about to be freed.

#include "kestrum/records/coordspace.h"

#include <cstdint>

struct DatasetHeader;

extern "C" {

struct TileGrid;
struct tilenode;

typedef void (*TileCallback)(TileGrid *grid, tilenode *tile);

struct TileGrid {
    tilenode *first;        // the top-left tile; also the start of the row-major chain
    DatasetHeader *header;  // the tile-space header (owned)
    CoordSpace *coordspace; // copy of the view's space, rotation in [0, 2 pi) (owned)
    Dscoord top_left, top_right, bottom_right, bottom_left; // outer corners of the block
    int32_t columns, rows;
    int32_t tile_width, tile_height;   // cells per tile
    int32_t total_width, total_height; // columns x tile width, rows x tile height
    double extent_across, extent_down; // size of the block along the rotated axes
    double origin_x, origin_y;         // the top-left corner
    int32_t tile_size;                 // bytes of one tile record, the caller's data included
    uint8_t half_cell;                 // 1: the tile lattice is shrunk by half a cell
    TileCallback created;              // after a tile is made; may be null
    TileCallback destroyed;            // before a tile is freed; may be null
};

struct tilenode {
    tilenode *next; // row-major chain: the right neighbour, or the next row's first tile
    tilenode *left, *right, *up, *down; // null at the grid's edge
    TileGrid *grid;
    int32_t column, row; // lattice numbers; they follow roaming and may be negative
    Dscoord top_left, top_right, bottom_right, bottom_left;
};

// Builds the tile-space header and a first block of columns x rows tiles from column 0, row 0.
// 1, or 0 when grid is null, columns or rows is below 1, or a corner cannot be converted.
// Without a coordinate space the tiles are made with zero corners.
int KSM_create_tiles(TileGrid *grid, int32_t tile_size, int32_t tile_width, int32_t tile_height,
                     int32_t columns, int32_t rows, double width_cells, double height_cells,
                     const CoordSpace *space, const Dscoord *top_left, const Dscoord *bottom_right,
                     uint8_t half_cell, TileCallback created, TileCallback destroyed);
// Destroys every tile in chain order (destroyed callback, then free), frees the header and the
// space and clears the grid. 1.
int KSM_destroy_tiles(TileGrid *grid);

// Moves the grid by whole tiles; negative shifts move it left or up.
void KSM_roam_tile_info(TileGrid *grid, int32_t column_shift, int32_t row_shift);

void KSM_add_tile_strip_left(TileGrid *grid);
void KSM_add_tile_strip_right(TileGrid *grid);
void KSM_add_tile_strip_top(TileGrid *grid);
void KSM_add_tile_strip_bottom(TileGrid *grid);
// False, and nothing changed, when only one column (or row) is left.
bool KSM_remove_tile_strip_left(TileGrid *grid);
bool KSM_remove_tile_strip_right(TileGrid *grid);
bool KSM_remove_tile_strip_top(TileGrid *grid);
bool KSM_remove_tile_strip_bottom(TileGrid *grid);

// The tile numbered (column, row), walking from *start (a TileGrid may be passed, since its first
// member is its first tile); null when the walk leaves the grid.
tilenode *KSMTileFromXYIndex(tilenode **start, int32_t column, int32_t row);

// Calls visit for every tile of the block from top_left to bottom_right, row by row, each row
// from top_left's column rightwards to bottom_right's column (ending early at the grid's edge).
// The number of rows visited; 0 when bottom_right's row lies above top_left's.
int32_t KSM_traverse_tile_block(void *value, tilenode *top_left, tilenode *top_right,
                                tilenode *bottom_left, tilenode *bottom_right,
                                void (*visit)(void *value, tilenode *tile));

// A zero-filled record of size bytes (never smaller than a tilenode); freed by KSM_free_tilenode.
tilenode *KSM_alloc_tilenode(int32_t size);
void KSM_free_tilenode(tilenode *tile);

} // extern "C"
