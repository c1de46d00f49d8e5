#pragma once
// The worker's real-time reading: each line of a block, read per surface as runs of kind masks
// and packed values, is cut into the 64-pixel shares of the row's tiles and appended to each
// tile's run list and value buffer.

#include "ksmde/roam.h"

#include <cstdint>
#include <vector>

struct VDataset;

// The bytes a cell of each surface slot of the window's surface table can carry, in slot order.
using KSMrt_cell_bytes = std::vector<uint8_t>;

// Byte 0 of each surface entry of the window's table, taken under the window lock.
KSMrt_cell_bytes KSMrt_take_cell_bytes(KSMroam_info *rinfo);

class KSMrt_row_packer {
  public:
    // `alg` is the algorithm the engine reads: its surfaces come in its own order, each stored
    // in the slot of its buffer id, which is sized from `cell_bytes` (the table taken with it).
    KSMrt_row_packer(const Algorithm *alg, const KSMrt_cell_bytes &cell_bytes, int32_t output_width,
                     int32_t output_height, int32_t columns);
    ~KSMrt_row_packer();
    // Reads line y (data set: from the engine; else a line without values) and appends it to
    // the row's entries from `first` rightwards. Non-zero when the engine's read failed.
    int take_line(VDataset *vds, KSMroam_genentry *first, int32_t y, bool data);

  private:
    void append(KSMroam_surface_pixels &pair, size_t slot, uint32_t mask, uint32_t count,
                const uint8_t *values, size_t bytes);
    int32_t width_, height_, columns_, surfaces_;
    std::vector<int32_t> slots_;              // per surface read: its table slot, or -1 for none
    std::vector<std::vector<uint8_t>> lines_; // a value line per surface read
    std::vector<uint32_t> run_count_;         // per column and surface read: runs in the list
    std::vector<uint32_t> run_capacity_;      // per column and surface read: entries allocated
    std::vector<size_t> written_;             // per column and surface read: value bytes written
};
