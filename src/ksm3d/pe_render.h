#pragma once
// The off-screen renderer's records: one per algorithm the processing engine opens with a 3-D
// view mode. The whole image is laid out in square render tiles of T x T pixels, drawn only when
// a line needs them; the engine reads the strip it asked for line by line as 0x00RRGGBB.
#include "ksm3d_internal.h"

#include "kestrum/engine/tile_grid.h"

#include <cstdint>
#include <string>
#include <vector>

struct KSM3d_pe_tile {
    tilenode node;
    int32_t column, row; // from the left and from the bottom
    TileGrid *grid;
    uint32_t *pixels; // T rows from the tile's bottom up, each left to right; null until drawn
};

struct KSM3d_pe_render {
    Algorithm *algorithm = nullptr; // the renderer's own copy
    uint8_t canvas_corners = 0;
    int32_t padded_width = 0, padded_height = 0;
    int32_t total_width = 0, total_height = 0;
    int32_t strip_width = 0, strip_height = 0;
    int32_t strip_x = 0, strip_y = 0;
    int32_t tiles_across = 0, tiles_down = 0;
    KSM3d_view *view = nullptr;
    TileGrid grid = {};
    uint8_t grid_made = 0;
    int32_t next_row = 0;         // of the whole image, from the bottom
    int32_t current_tile_row = 0; // from the bottom; tiles_down for none
    KSM3d_config *config = nullptr;
    int32_t tile_size = 32;
    int32_t dots = 0;
    std::string pending; // the error text an abandoned operation left
    std::vector<std::string> temporary_files;
    uint8_t failed = 0; // a line read failed: every later read fails with `pending`
};

extern "C" int ksm3d_pe_tile_size(void);

// The renderer's three entry points as the engine calls them.
int ksm3d_pe_open_alg(Algorithm *algorithm, char **error, void *, void *);
int ksm3d_pe_read_line(int handle, char **error, void **buffers, void *, int32_t);
void ksm3d_pe_close_alg(int handle);
// The record behind a handle, and the record of the newest open (none once it is closed).
KSM3d_pe_render *ksm3d_pe_record(int handle);
KSM3d_pe_render *ksm3d_pe_newest();
// The tile size for a strip of width x height with the configuration's viewport limits (none:
// 512) and the memory limit in bytes.
int32_t ksm3d_pe_calc_tile_size(int32_t width, int32_t height, const KSM3d_config *config,
                                uint64_t limit);
// The memory limit: KSM3D_PE_MAX_MEM in bytes, or a quarter of physical memory when it is
// absent, not a positive whole number or too large; read once.
uint64_t ksm3d_pe_memory_limit();
uint64_t ksm3d_pe_parse_memory_limit(const char *text, uint64_t physical);

// The text of the last failure to make an off-screen context ("Failed to create context, ...").
const std::string &ksm3d_pe_context_failure();

// Whether an off-screen operation of the renderer is under way on this thread; a failure deep
// inside it gives it up with the text (and never returns).
bool ksm3d_pe_active();
[[noreturn]] void ksm3d_pe_abandon(const std::string &text);
