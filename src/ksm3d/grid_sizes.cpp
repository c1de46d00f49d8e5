// The sizes of the square height grids that 3-D views build: the tile size of a display, the
// image size, the largest grid of an algorithm and the grid for a level of terrain detail.
#include "ksm3d_internal.h"

#include "kestrum/algorithms/vds_description.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// Used when no tile size is set in the environment, and as the fallback for an unusable result. A
// set value may exceed it if the largest texture allows.
constexpr int kLargestTile = 128;

// The environment's tile size, shared by all displays. Zero is a valid outcome (unset or refused),
// so tile_read records separately that the lookup was done.
int cached_tile = 0;
bool tile_read = false;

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
    // raster refers into the header, so both sizes are copied out before this call, which the
    // success and failure paths both reach.
    ef_dshdr(header);
    return ok;
}

int max_texture(const KSM3d_config *config) {
    return config ? config->max_texture_size : 0;
}

// The six size fields of a view, or the algorithm's run-time grid fields without one (the
// algorithm keeps no current grid size).
struct SizeRecord {
    int *grid_width, *grid_height, *max_width, *max_across, *max_height, *max_down;
};

// The pointers lead into the view or the algorithm, so writing through them updates that owner.
// Without a view the algorithm must not be null; both callers rule that out first.
SizeRecord size_record(Algorithm *algorithm, KSM3d_view *view) {
    if (view)
        return {&view->grid_width,       &view->grid_height,     &view->max_grid_width,
                &view->max_tiles_across, &view->max_grid_height, &view->max_tiles_down};
    ThreeDInfo &d = algorithm->threed;
    return {nullptr,
            nullptr,
            &d.LargestGridWidth,
            &d.LargestTilesAcross,
            &d.LargestGridHeight,
            &d.LargestTilesDown};
}

} // namespace

int ksm3d_parse_size(const char *name, const char *text) {
    if (!text)
        return 0;
    char *end = nullptr;
    // strtol sets errno only on failure, so an old value would make a good number look out of
    // range.
    errno = 0;
    const long v = strtol(text, &end, 10);
    // The whole text must be a number: "64k" stops at the k and is refused, as is empty text.
    if (end == text || *end != '\0' || errno != 0 || v < 2 || v > INT_MAX) {
        fprintf(ksm_ReturnStdErr(), "%s: \"%s\" is not a whole number of at least 2; ignored\n",
                name, text);
        return 0;
    }
    return static_cast<int>(v);
}

int ksm3d_env_size(const char *name) {
    return ksm3d_parse_size(name, getenv(name));
}

// With no setting, a largest texture of 2048 gives 128 and one of 64 gives 64. A setting of 512
// with a largest texture of 256 gives 256.
int ksm3d_tile_size_for(int cached, int max_texture_size) {
    if (cached <= 0)
        cached = max_texture_size > 0 ? std::min(max_texture_size, kLargestTile) : kLargestTile;
    int t = max_texture_size > 0 ? std::min(cached, max_texture_size) : cached;
    // Callers divide by the tile size or by one less, so a result below 2 must not get out.
    return t < 2 ? kLargestTile : t;
}

int ksm3d_tile_size(KSM3d_config *config) {
    if (!tile_read) {
        cached_tile = ksm3d_env_size("KSM3D_MAX_TILE_SIZE");
        tile_read = true;
    }
    // Only the setting is kept between calls; the texture limit is applied each time, so displays
    // can differ.
    const int t = ksm3d_tile_size_for(cached_tile, max_texture(config));
    if (config)
        config->tile_size = t;
    return t;
}

int ksm3d_image_size(KSM3d_config *config) {
    static bool image_read = false;
    static int image_override = 0;
    int t = ksm3d_tile_size(config);
    if (!image_read) {
        image_override = ksm3d_env_size("KSM3D_IMAGE_SIZE");
        image_read = true;
        if (image_override > 0 && config)
            config->image_size = image_override;
    }
    int wanted = image_override > 0 ? image_override : (config ? config->image_size : 256);
    if (wanted >= 2 && wanted < t)
        t = wanted;
    // Whole tiles only: 300 wanted with tiles of 128 gives k = 2, a stored image size of 256 and a
    // returned side of 127 * 2 + 1 = 255, as neighbours share a border sample.
    const int k = std::max(1, wanted / t);
    if (config) {
        config->image_size = k * t;
        config->images_per_tile = k;
    }
    return (t - 1) * k + 1;
}

// Rounds up to whole tiles in each direction and takes the larger count. For 1000 by 500 with tile
// 128, s is 127, the counts are 8 and 4, and the side is 8 * 127 + 1 = 1017. The tile must be at
// least 2, or s is zero.
void ksm3d_max_grid(int cells, int lines, int tile, int *side, int *tiles) {
    const int s = tile - 1;
    const int across = std::max(1, (cells + s - 1) / s);
    const int down = std::max(1, (lines + s - 1) / s);
    *tiles = std::max(across, down);
    *side = *tiles * s + 1;
}

int ksm3d_grid_side(int max_tiles, int tile, int requested) {
    // The inner max keeps the upper bound from falling below 1, which std::clamp requires.
    return std::clamp(requested, 1, std::max(1, max_tiles)) * (tile - 1) + 1;
}

int ksm3d_calc_max_alg_size(Algorithm *algorithm, KSM3d_config *config, KSM3d_view *view,
                            int *width, int *height, int *tiles) {
    int cells = 0, lines = 0, side = 0, count = 0;
    // On failure nothing is written, neither the stored sizes nor the outputs.
    if (!config || !natural_size(algorithm, &cells, &lines))
        return 0;
    ksm3d_max_grid(cells, lines, ksm3d_tile_size(config), &side, &count);
    const SizeRecord r = size_record(algorithm, view);
    *r.max_width = *r.max_height = side;
    *r.max_across = *r.max_down = count;
    // A current grid larger than the new maximum shrinks to it; a smaller one is left alone.
    if (r.grid_width)
        *r.grid_width = std::min(*r.grid_width, side);
    if (r.grid_height)
        *r.grid_height = std::min(*r.grid_height, side);
    if (width)
        *width = side;
    if (height)
        *height = *r.max_height;
    if (tiles)
        *tiles = count;
    return 1;
}

int ksm3d_calc_alg_size(Algorithm *algorithm, KSM3d_config *config, KSM3d_view *view, int *width,
                        int *height, const int *tiles) {
    if (!config || !tiles || (!view && !algorithm))
        return 0;
    const SizeRecord r = size_record(algorithm, view);
    // A zero in any of the four means the maximum is not worked out yet. Once all are set they are
    // reused, and the algorithm's size is not read again.
    if ((*r.max_width == 0 || *r.max_height == 0 || *r.max_across == 0 || *r.max_down == 0) &&
        !ksm3d_calc_max_alg_size(algorithm, config, view, nullptr, nullptr, nullptr))
        return 0;
    const int t = ksm3d_tile_size(config);
    // The request is limited to the stored maximum, and the result goes only to the outputs; the
    // view's current grid is unchanged.
    const int side = std::max(ksm3d_grid_side(*r.max_across, t, *tiles),
                              ksm3d_grid_side(*r.max_down, t, *tiles));
    if (width)
        *width = side;
    if (height)
        *height = side;
    return 1;
}

extern "C" {

int KSM3d_tile_size(void *config) {
    return ksm3d_tile_size(static_cast<KSM3d_config *>(config));
}

int KSM3d_calc_max_alg_size(Algorithm *algorithm, void *config, KSM3d_view *view, int *width,
                            int *height, int *steps) {
    return ksm3d_calc_max_alg_size(algorithm, static_cast<KSM3d_config *>(config), view, width,
                                   height, steps);
}

// Here steps is an input and must not be null, whereas in KSM3d_calc_max_alg_size it is an
// optional output.
int KSM3d_calc_alg_size(Algorithm *algorithm, void *config, KSM3d_view *view, int *width,
                        int *height, const int *steps) {
    return ksm3d_calc_alg_size(algorithm, static_cast<KSM3d_config *>(config), view, width, height,
                               steps);
}

} // extern "C"
