// The disk-space check before a raster dataset is written.
#include "kestrum/engine/disk_space.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>

extern "C" {

// Decides whether the file system can take the dataset that the header describes, counting in
// whole blocks: the free blocks plus those of the files being replaced must cover the cells and a
// further 2048 bytes. A failed query counts as not enough space. The message, if asked for, is
// null on success and a string explaining the refusal otherwise.
bool enough_diskspace_for_dataset(const DatasetHeader *header, char **message) {
    if (message)
        *message = nullptr;
    const char *path = header->Name ? header->Name : header->DataFile;
    uint64_t free_blocks = 0, block = 0;
    if (ksm_statfs(path, &free_blocks, &block) != 0 || block == 0) {
        if (message)
            *message = strsave(KSS_error_text());
        return false;
    }
    const RasterInfo &ri = header->rasterinfo;
    // Each factor is widened before multiplying, so large rasters don't overflow 32 bits, and a
    // negative one counts as 0.
    const uint64_t bytes =
        static_cast<uint64_t>(ri.NrOfBands > 0 ? ri.NrOfBands : 0) *
        static_cast<uint64_t>(ri.NrOfCellsPerLine > 0 ? ri.NrOfCellsPerLine : 0) *
        static_cast<uint64_t>(ri.NrOfLines > 0 ? ri.NrOfLines : 0) *
        static_cast<uint64_t>(ri.CellSize > 0 ? ri.CellSize : 0);
    // Both parts round up separately: 40000 bytes in blocks of 4096 need 10 blocks, and the 2048
    // bytes take one more, 11 in all.
    const uint64_t needed = (bytes + block - 1) / block + (2048 + block - 1) / block;
    // The files that the dataset replaces give their blocks back.
    uint64_t reclaimed = 0;
    if (header->Name)
        reclaimed += KSS_filesize_in_blocks(header->Name);
    if (header->DataFile)
        reclaimed += KSS_filesize_in_blocks(header->DataFile);
    if (free_blocks + reclaimed >= needed)
        return true;
    if (message)
        *message = strsave(
            kestrum::text::format_text("Not enough disk space (%llu blocks needed, %llu available)",
                                       static_cast<unsigned long long>(needed),
                                       static_cast<unsigned long long>(free_blocks))
                .c_str());
    return false;
}

} // extern "C"
