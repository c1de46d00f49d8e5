#pragma once
// Single-cell reads of a raster dataset: the value of every selected band at one cell, read
// straight from the file where the storage allows it, else from a block of lines, and (the cached
// forms) through a list of the 64 cells read last.

#include <cstdint>

struct DatasetHeader;
struct RasterHandle;

extern "C" {

// Opens the whole dataset with every band selected.
int eo_raster_point(RasterHandle *handle, DatasetHeader *header);
// One cell into one value buffer per band; the null flag (when asked for) is 1 for a cell that
// the storage says is not valid. A cell outside the open window gets the null value.
int eg_raster_point(RasterHandle *handle, void **values, int32_t line, int32_t cell);
int eg_raster_point_ex(RasterHandle *handle, void **values, uint8_t *null_flag, int32_t line,
                       int32_t cell);
// The same through the recent-cell list; a cell outside the dataset gets its NullCellValue.
int eg_raster_point_cache(RasterHandle *handle, void **values, int32_t line, int32_t cell);
int eg_raster_point_cache_ex(RasterHandle *handle, void **values, uint8_t *null_flag, int32_t line,
                             int32_t cell);
// Frees the cache and closes the handle.
int ec_raster_point(RasterHandle *handle);

} // extern "C"
