#pragma once
// The line reader of any raster dataset: a window read line by line, band by band, in a cell
// type of the caller's choice, with the valid cells of each line as run-length segments. A stored
// dataset is read through raster access, one that carries an algorithm through an inner virtual
// dataset, one that the engine gave a reduced grid from the stored data with a step, and one
// re-gridded into another coordinate space cell by cell (nearest or bilinear).

#include "kestrum/util/convtype.h" // RasterLineSeg

#include <cstdint>

struct DatasetHeader;
struct MmVDataset;

extern "C" {

// Read flags of vds_mmread (re-gridded datasets only).
enum { MMREAD_BILINEAR = 2, MMREAD_APPROXIMATE = 4 };

// 0 or an error code (the library error state holds the text); no handle on failure. `bands`
// are 0-based (null: the first band_count bands).
int vds_mmopen(MmVDataset **handle, DatasetHeader *header, int32_t first_line, int32_t lines,
               int32_t first_cell, int32_t cells, const int32_t *bands, int32_t band_count,
               int32_t cell_type);
// Line `line` of the window into one buffer per band (a null entry is replaced by a new buffer of
// the header's cell type that the caller then owns); `segments`, when not null, receives one list
// per band, owned by the handle until the next read.
int vds_mmread(MmVDataset *handle, void **buffers, RasterLineSeg **segments, int32_t line,
               int32_t flags);
// Of line `line`, only the window cells at `positions` (`count` of them, 0 to `last`) of
// every band, one after another into the band's buffer (no entry may be null), with the segments
// vds_mmread gives for the whole line: 0, an error code, or -1 when the handle reads whole lines
// only (vds_mmread reads the line then). `step` as for eg_raster_cells.
int vds_mmread_cells(MmVDataset *handle, void **buffers, RasterLineSeg **segments, int32_t line,
                     const int32_t *positions, int32_t count, int32_t last, int32_t step);
void vds_mmclose(MmVDataset **handle);
// The virtual dataset a reader of a dataset that carries an algorithm reads through; null for
// any other reader.
struct VDataset *vds_mm_inner(const MmVDataset *handle);

} // extern "C"
