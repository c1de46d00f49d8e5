// Save As Dataset's disk-space check: what an output needs against what the disk has free.
#include "save.h"

#include <gtest/gtest.h>

namespace {

TEST(SaveAsDataset, OutputsLargerThanTheFreeSpaceAreRefused) {
    const struct {
        int64_t width, height;
        int cell_type;
        uint64_t free_blocks;
        int64_t block_size;
        const char *refusal; // empty: it fits
    } cases[] = {
        {1000, 1000, 8, 2000, 1024,
         "Not enough disk space to save dataset out.kss, file requires 3906 KB, disk has 2000 KB "
         "free"},
        {1000, 1000, 8, 3906, 1024, ""}, // exactly the blocks needed
        {1000, 1000, 2, 976, 1024, ""},  // 8-bit cells: 976 blocks
        {1000, 1000, 9, 7811, 0,         // a block size of 0 counts as 1024
         "Not enough disk space to save dataset out.kss, file requires 7812 KB, disk has 7811 KB "
         "free"},
        {100000, 100000, 9, 1u << 20, 4096, // 80 GB: counted in 64 bits
         "Not enough disk space to save dataset out.kss, file requires 78125000 KB, disk has "
         "4194304 KB free"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(save_ds_space_refusal("out.kss", c.width, c.height, c.cell_type, c.free_blocks,
                                        c.block_size),
                  c.refusal)
            << c.width << " x " << c.height << " of type " << c.cell_type;
}

} // namespace
