#pragma once
// Quarter-turn rotation of a streamed raster image: the caller feeds input lines through a read
// function and takes the rotated image line by line. Input line l, cell c becomes output line
// (input cells - 1 - c), cell l (a quarter turn anticlockwise). An image that fits one square
// tile is turned in memory; a larger one is cut into square tiles held in memory-mapped files in
// the user's private temporary directory, only one row of tiles mapped at a time.

#include "kestrum/platform/fmap.h"

#include <cstdint>

extern "C" {

// Fills buffer with the next input line; the number of cells read.
typedef int32_t (*KsmRotateReadFn)(void *arg, void *buffer, int32_t cells);

struct KsmRotateTile {
    char *name;     // the temporary file (exclusively created), or null
    FMAP_FD fd;     // both -1 when unmapped
    void *view;     // the mapped view
    int32_t width;  // input cells held: the first tile column takes the line's remainder
    int32_t height; // input lines held: the last tile row takes the remaining lines
    uint8_t mapped;
};

struct KsmRotate {
    int32_t in_cells, in_lines;
    int32_t out_cells, out_lines; // in_lines, in_cells
    int32_t cell_size;            // bytes per cell: 1, 2, 4 or 8
    KsmRotateReadFn read_func;
    void *read_arg;
    int32_t tile;              // cells on a tile's side
    void *value1, *value2;     // kept for the caller
    uint64_t tile_bytes;       // cell size x tile x tile
    int32_t next_line;         // the next output line
    int32_t mode;              // 0 one tile in memory, 1 or 2 tiles in files
    uint8_t built;             // the tiles hold the rotated image
    int32_t across, down;      // tiles across and down the input
    KsmRotateTile *by_input;   // down rows of across tiles
    KsmRotateTile **by_output; // across rows of down tiles: output row r is input column across-1-r
    uint8_t *scratch;          // one tile
    uint8_t *memory_tile;      // mode 0
    int32_t progress;
    int32_t failure; // the error that ended the rotation, returned again by later reads
};

// 0, or 12 ("$KSMTMP not set", not enough space, bad sizes) or 51 (statfs failed), recorded.
int ksm_rotate_open(KsmRotate **handle, int32_t in_cells, int32_t in_lines, int32_t cell_size,
                    KsmRotateReadFn read_func, void *read_arg, int32_t tile_size, void *value1,
                    void *value2, int32_t file_mode_2, int32_t progress);
// Delivers the next output line (at most out_cells cells and never more than an output line
// holds); 0, or 12 (tile mapping) or 13 (read function) recorded. After the last line: 0 and
// nothing written.
int ksm_rotate_read(KsmRotate *handle, void *out, int32_t out_cells);
// Unmaps, deletes and frees every tile and the handle. 0.
int ksm_rotate_close(KsmRotate *handle);

} // extern "C"
