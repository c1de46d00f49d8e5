#pragma once
// The worker's real-time reading: each line of a block, read per surface as runs of kind masks
// and packed values, is cut into the 64-pixel shares of the row's tiles and appended to each
// tile's run list and value buffer.

#include "ksmde/roam.h"

#include <cstdint>
#include <vector>

struct VDataset;

class KSMrt_row_packer {
  public:
    KSMrt_row_packer(KSMroam_info *rinfo, int32_t output_width, int32_t output_height,
                     int32_t columns);
    ~KSMrt_row_packer();
    // Reads line y (data set: from the engine; else a line without values) and appends it to
    // the row's entries from `first` rightwards. Non-zero when the engine's read failed.
    int take_line(VDataset *vds, KSMroam_genentry *first, int32_t y, bool data);

  private:
    void append(KSMroam_surface_pixels &pair, size_t slot, uint32_t mask, uint32_t count,
                const uint8_t *values, size_t bytes);
    int32_t width_, height_, columns_, surfaces_;
    std::vector<std::vector<uint8_t>> lines_; // a value line per surface
    std::vector<uint32_t> run_count_;         // per column and surface: runs in the list
    std::vector<uint32_t> run_capacity_;      // per column and surface: entries allocated
    std::vector<size_t> written_;             // per column and surface: value bytes written
};
