#pragma once
// Shared writable mappings of files made by this process. A change made through such a mapping
// reaches a file's modification time only when a page first becomes dirty, so copies of file
// contents kept in memory cannot rely on the time while one is open: they ask here instead.

#include <cstdint>

namespace kestrum::platform {

// A writable shared view of a file has been mapped / is being unmapped (a view never begun is
// ignored, so every unmap may report its view).
void mapped_write_begin(const void *view);
void mapped_write_end(const void *view);

struct MappedWrites {
    uint64_t open;    // writable views mapped now
    uint64_t changes; // views begun or ended since the process started
};
MappedWrites mapped_writes();

} // namespace kestrum::platform
