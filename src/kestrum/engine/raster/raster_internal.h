#pragma once
// What the parts of raster access share: the line reader of each raw layout and the release of
// the single-cell cache.

#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"

namespace kestrum::engine {

// The reader of a raw layout (KSStorage, IFUT, AImage, GeoScanMk2), null for any other type.
RasterReadLinesFn raw_reader(int32_t dataset_type, int32_t band_mode, bool swap);
// How IFUT words are put into cell order for a cell size (null: they are not reordered).
RasterWordSwapFn ifut_word_swap(int32_t cell_size);

} // namespace kestrum::engine

extern "C" {
// Frees the single-cell cache of a handle (its recent cells and block).
void free_point_cache(RasterHandle *handle);
}
