#pragma once
// The open-raster record of raster access and the opening of a raster dataset for writing.
// Only what the import framework needs is here: opening the system's own band-interleaved files
// for writing and closing them. The raster access layer replaces this file with its full form.

#include <cstdint>

struct DatasetHeader;
struct RasterTranslator;

extern "C" {

// Zero-filled by the caller; filled by the open call; what it owns is released by ec_raster,
// which does not free the record.
struct RasterHandle {
    int fd;                // -1 when closed or not used
    const char *file_name; // the header's DataFile (not owned)
    void *read_lines;
    void *read_lines_ex;
    uint8_t want_mask;
    int32_t first_line_nr;
    int32_t nr_lines;
    int32_t first_cell_nr;
    int32_t nr_cells;
    int32_t nr_bytes_rqst;
    int32_t band_mode;
    int32_t nr_bands;
    int32_t *band_index; // owned
    int32_t cellsizeof;
    unsigned char null_value[8];
    int32_t bands_per_line;
    int32_t cells_per_line;
    int64_t bytes_per_line;
    int64_t bytes_per_band;
    int64_t header_offset;
    int32_t swap;
    void *line_buffer; // owned
    void *point_cache; // owned
    void *word_swap;
    RasterTranslator *translator; // not owned
    void *translator_data;
    const DatasetHeader *dshdr; // not owned
    void *vds;
    uint8_t lines_only;
};

// Opens the header's data file for writing: for KSStorage (2) created or truncated. Error 3
// with the file name when it cannot be created, 8 for a translated dataset (no translator can
// write here yet), 169 for any other dataset type.
int eow_raster(RasterHandle *handle, const DatasetHeader *header);
// Frees the handle's buffers and closes the data file; error 2 with the file name when the close
// fails.
int ec_raster(RasterHandle *handle);

} // extern "C"
