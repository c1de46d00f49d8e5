#pragma once
// Band lines of raw data files kept in memory between reads, for the readers opened while a
// thread holds a RasterBlockReuse (raster.h). A file's lines are kept only while it is known
// unchanged: the same device, inode, size, modification and change times as when they were
// read, its times at least two seconds older than the reading (a change within the clock's step
// after a reading could keep both times), and no writable shared mapping opened or closed in
// this process since.

#include <cstddef>
#include <cstdint>

namespace kestrum::engine::blocks {

struct Source; // one open data file whose band lines may be kept

// The source of the file open on `fd`, or null when its lines are not to be kept (no reuse on
// this thread, a file that changed too recently, a writable mapping open in the process).
Source *source_for(int fd);
void release(Source *source);

// `bytes` bytes from `skip` on of the band line of `length` bytes at `offset`, copied to `to`;
// a line not kept is read from `fd` (and kept when it fits). False for a failed or short read.
bool copy_band_line(Source *source, int fd, int64_t offset, size_t length, size_t skip,
                    size_t bytes, void *to);

// The cells at `positions` (`count` of them, 0 to `last`) of the window part from `skip` on of
// each of `bands` band lines of `length` bytes (at `offsets[k]`, into `to[k]`), one after another,
// cells of `cell_size` (1, 2, 4 or 8) bytes: the band lines of one file line, which share their
// positions, under one lock of the cache. `step`, when not 0, is the spacing of the positions as
// their maker found it (see eg_raster_cells). Lines are read and kept as copy_band_line does;
// the cells of evenly spaced positions (at least two cells apart) are kept beside their line, and
// a read of the same cells (the same window part, cell size, first position, spacing and count)
// copies them instead of taking them again. A line keeps the cells of its last such read only.
// False for a failed or short read, a window past the line's end, or a line too long to keep.
bool copy_line_cells(Source *source, int fd, const int64_t *offsets, int32_t bands, size_t length,
                     size_t skip, size_t cell_size, const int32_t *positions, int32_t count,
                     int32_t last, int32_t step, void *const *to);

// What the cache holds and has done, for tests: band lines found and not found, band lines whose
// cells were copied as kept, and the bytes of the lines and cells kept.
struct Counts {
    uint64_t hits, misses, pick_hits;
    size_t bytes;
};
Counts counts();

} // namespace kestrum::engine::blocks
