#pragma once
// The data file of a raw dataset mapped into memory, so that callers address its cells directly:
// a read-only or read-write mapping of the whole file, or for files of any size a window that
// moves through it.

#include "kestrum/platform/fmap.h"

#include <cstdint>

struct DatasetHeader;

extern "C" {

// How a cell is fetched from the mapping.
enum KssMmAccess : int32_t {
    MM_IN_PLACE = 0,        // used where it lies
    MM_ALIGN = 1,           // copied to an aligned buffer first (the header offset is not a
                            // multiple of the cell size)
    MM_REVERSE = 2,         // copied with its bytes reversed (the other byte order)
    MM_CONVERT = 3,         // converted to the caller's cell type
    MM_ALIGN_CONVERT = 4,   // copied as for 1, then converted
    MM_REVERSE_CONVERT = 5, // reversed as for 2, then converted
};

struct KssMmRaster {
    int32_t out_cell_type;
    int32_t out_cellsizeof;
    int32_t first_cell_nr;
    int32_t nr_cells;
    int32_t *band_index; // owned
    int32_t nr_bands;
    void *view;
    uint32_t view_size;
    FMAP_FD fmap;
    char *file_name;     // owned
    unsigned char *data; // view + HeaderOffset: line 0, band 0, cell 0
    int64_t bytes_per_band;
    int64_t bytes_per_line;
    int32_t file_cell_type;
    int32_t cellsizeof;
    int32_t access;
    void *convert_buffer; // owned, access 4 and 5 only
    uint32_t window[3];   // offset low, offset high and size of the view after a remap
};

// 0 or an error code: 48 for a header that carries an algorithm, 52 when the data file's status
// cannot be read, 53 when it is shorter than the header promises, 45 when it cannot be mapped.
// `bands` are 0-based file bands (null: the first band_count); a cell type of 0 keeps the file's.
int KSS_raster_mmopen(KssMmRaster **handle, const DatasetHeader *header, int32_t first_cell,
                      int32_t cells, const int32_t *bands, int32_t band_count, int32_t cell_type);
// The whole file for reading and writing in the file's cell type; also 54 when the header offset
// is not a multiple of the cell size.
int KSS_raster_mmopen_rw(KssMmRaster **handle, const DatasetHeader *header);
// As KSS_raster_mmopen for files of any size: the whole file when it can be mapped, else a window
// from the start, moved with KSS_raster_mmremap.
int KSS_warp_raster_mmopen(KssMmRaster **handle, const DatasetHeader *header, int32_t first_cell,
                           int32_t cells, const int32_t *bands, int32_t band_count,
                           int32_t cell_type);
int KSS_raster_mmremap(KssMmRaster *handle, const DatasetHeader *header, uint32_t offset_low,
                       uint32_t offset_high, uint32_t size);
// Unmaps, frees and clears the variable (kept on error 46).
int KSS_raster_mmclose(KssMmRaster **handle);

// A buffer of nr_cells cells of the output type when cells cannot be used in place, else null.
int KSS_raster_mmsetup_buf(const KssMmRaster *handle, void **buffer);
void KSS_raster_mmfree_buf(void **buffer);
int KSS_raster_mmsetup_buf_array(const KssMmRaster *handle, void ***buffers);
void KSS_raster_mmfree_buf_array(const KssMmRaster *handle, void ***buffers);

} // extern "C"
