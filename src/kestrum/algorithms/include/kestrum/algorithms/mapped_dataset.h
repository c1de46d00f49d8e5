#pragma once
// Whole raster data files mapped into memory within limits, a generic reader of raw
// band-structured images, the fitting of an algorithm's page to an output of another aspect and
// lists of numbers and ranges. Offsets and sizes are 64-bit: data files pass 4 GB.

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <cstddef>
#include <cstdint>

extern "C" {

struct MappedDataset {
    int32_t file;           // descriptor of the data file
    int32_t mapping;        // 1 while the view is mapped
    int64_t offset;         // of the view in the file
    uint64_t size;          // of the view
    void *view;             // the first byte of the view (at offset)
    int64_t header_offset;  // the header's HeaderOffset
    int64_t band_line_size; // bytes of one band line: cells per line x cell size
    int64_t line_size;      // bytes of one line of all bands
    int32_t cell_size;      // bytes
    int64_t file_size;      // bytes
};

// Mode "r" maps read-only, "w" for reading and writing. Null with a new error text in *error (the
// caller frees it) on failure; every handle the call opened is closed again.
MappedDataset *mmap_dataset(const DatasetHeader *header, char **error, const char *mode);
MappedDataset *mmap_dataset_len(const DatasetHeader *header, char **error, const char *mode,
                                int64_t offset, uint64_t size);
MappedDataset *mmap_dataset_1_byte(const DatasetHeader *header, char **error, const char *mode);
// Maps max(minimum, min(maximum, limit)) bytes from the offset.
MappedDataset *mmap_dataset_with_limits(const DatasetHeader *header, char **error, const char *mode,
                                        int64_t offset, uint64_t minimum, uint64_t maximum,
                                        uint64_t limit);
// Bytes each of that many mappings may take.
uint64_t mmap_calculate_limit(int mappings);
// 1 with the record freed and *dataset cleared, or 0 with a new error text in *error.
int munmap_dataset(MappedDataset **dataset, char **error);

// The job of process_image. Lines, cells and bands count from 1.
struct process_image_info {
    int *in_fds;  // per band (index 0 for band 1)
    int *out_fds; // per band
    int32_t lines;
    int32_t cells;
    int32_t bands;
    int32_t cell_size;
    int32_t interleave; // 1 band-interleaved by line, 2 band-sequential, 3 by pixel
    int32_t in_record_size;
    int32_t out_cell_size;
    int32_t mode; // 1: convert lines
    int32_t out_record_size;
    int32_t first_line, last_line;
    int32_t first_cell, last_cell;
    int32_t first_band, last_band;
    const int32_t *selected_bands; // ascending band numbers; null selects every band
    int32_t nr_selected_bands;
    int64_t file_skip; // bytes at the start of the file
    int64_t line_skip; // bytes before each line (of each band line, band-sequential)
    int32_t record_before;
    int32_t record_after;
    int32_t last_record_missing;
    int32_t out_record_before;
    int32_t out_record_after;
    int32_t out_line_after;
    int32_t line; // being processed
    int32_t band;
    int32_t records_per_line; // computed
    int64_t band_line_bytes;  // computed
    int32_t *in_positions;    // per band, made when missing
    int32_t *out_positions;
    uint8_t **in_buffers; // per band line buffers, made when missing
    uint8_t **out_buffers;
    uint8_t gui;
    uint8_t verbose;
    void (*callback)(process_image_info *job); // after each band line is read
};

// 0; 1 when the job fails its checks; 2 when memory fails; -1 when a read or write fails.
int process_image(process_image_info *job);
// Releases the position arrays and line buffers process_image made.
void process_image_release(process_image_info *job);

// The canvas of an algorithm fitted to an output of another aspect; 0 or an error code.
int adjust_for_aspect(Algorithm *algorithm, double dpi_across, double dpi_down);

// Every number of a comma-separated list of numbers and ranges ("1-3,7"), ascending, into
// buffer, at most size of them; the count stored.
int parse_range_list(int32_t *buffer, size_t size, const char *text);

} // extern "C"
