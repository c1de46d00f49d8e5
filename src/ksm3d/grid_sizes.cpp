// The sizes of the square height grids that 3-D views build: the tile size of a display, the
// largest grid of an algorithm and the grid for a level of terrain detail.
#include "ksm3d/ksm3d.h"

#include "kestrum/algorithms/vds_description.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLargestTile = 128;

// The tile size from the environment, read once: 0 when unset or unusable (below 2 the tile
// arithmetic has no samples between borders).
int tile_from_environment() {
    static int cached = -1;
    if (cached < 0) {
        const char *text = getenv("KSM3D_MAX_TILE_SIZE");
        char *end = nullptr;
        const long v = text ? strtol(text, &end, 10) : 0;
        cached = text && end != text && v >= 2 && v <= 65536 ? static_cast<int>(v) : 0;
    }
    return cached;
}

// The algorithm's natural size in cells and lines (false when it cannot be derived).
bool natural_size(Algorithm *algorithm, int *cells, int *lines) {
    DatasetHeader *header = nullptr;
    if (!algorithm || KSM_get_algorithm_dsh(&header, algorithm, 0, 0) != 0 || !header)
        return false;
    const RasterInfo &raster = header->rasterinfo;
    const bool ok = raster.NrOfCellsPerLine > 0 && raster.NrOfLines > 0;
    if (ok) {
        *cells = raster.NrOfCellsPerLine;
        *lines = raster.NrOfLines;
    }
    ef_dshdr(header);
    return ok;
}

} // namespace

void ksm3d_max_grid(int cells, int lines, int tile, int *side, int *tiles) {
    const int s = tile - 1;
    const int across = std::max(1, (cells + s - 1) / s);
    const int down = std::max(1, (lines + s - 1) / s);
    *tiles = std::max(across, down);
    *side = *tiles * s + 1;
}

int ksm3d_grid_side(int max_tiles, int tile, int requested) {
    return std::clamp(requested, 1, std::max(1, max_tiles)) * (tile - 1) + 1;
}

extern "C" {

int KSM3d_tile_size(void *) {
    // No display reports its largest texture without a renderer: the tile is at most 128.
    const int t = tile_from_environment();
    return t > 0 ? t : kLargestTile;
}

int KSM3d_calc_max_alg_size(Algorithm *algorithm, void *display, KSM3d_view *, int *width,
                            int *height, int *steps) {
    int cells = 0, lines = 0, side = 0, tiles = 0;
    if (!natural_size(algorithm, &cells, &lines))
        return 0;
    ksm3d_max_grid(cells, lines, KSM3d_tile_size(display), &side, &tiles);
    if (width)
        *width = side;
    if (height)
        *height = side;
    if (steps)
        *steps = tiles;
    return 1;
}

int KSM3d_calc_alg_size(Algorithm *algorithm, void *display, KSM3d_view *view, int *width,
                        int *height, const int *steps) {
    int side = 0, tiles = 0;
    if (!steps || !KSM3d_calc_max_alg_size(algorithm, display, view, &side, nullptr, &tiles))
        return 0;
    side = ksm3d_grid_side(tiles, KSM3d_tile_size(display), *steps);
    if (width)
        *width = side;
    if (height)
        *height = side;
    return 1;
}

} // extern "C"
