#pragma once
// Virtual datasets: an algorithm, or a dataset, opened for reading line by line. Every program
// that draws, prints, saves or analyses an algorithm reads it through these operations.

#include "kestrum/util/convtype.h" // RasterLineSeg

#include <cstdint>

struct Algorithm;
struct DatasetHeader;
struct Histogram;
struct RasterHandle;
struct pe_context;

extern "C" {

struct VDataset {
    Algorithm *algorithm;
    int32_t owns_algorithm; // 1: freed at close (vds_vopen's own copy)
    char *error_text;       // the last read error, owned
    pe_context *context;    // null for a plain dataset opened by vds_open
    int32_t red_shift, green_shift, blue_shift, height_shift;
    RasterHandle *raster; // only for vds_open of a dataset without an algorithm, owned
    void *plain;          // what such a handle keeps besides its raster (private)
};

typedef void (*VdsProgressFn)(void *user_data, const char *text);

// Opening an algorithm in one of six output forms. On failure each returns null with *error set
// to a new string (freed by the caller) of the set-up messages, one a line; *error is null on
// success.
VDataset *vds_open_alg_towin(Algorithm *algorithm, char **error, int32_t red_shift,
                             int32_t green_shift, int32_t blue_shift, VdsProgressFn progress,
                             void *user_data);
VDataset *vds_open_alg_rgbh(Algorithm *algorithm, char **error);
VDataset *vds_open_alg_ms_rgbh(Algorithm *algorithm, char **error);
VDataset *vds_open_alg_tods(Algorithm *algorithm, char **error, VdsProgressFn progress,
                            void *user_data);
VDataset *vds_open_alg_tobuffers(Algorithm *algorithm, char **error, VdsProgressFn progress,
                                 void *user_data);
VDataset *vds_open_alg_toppbuffers(Algorithm *algorithm, char **error, VdsProgressFn progress,
                                   void *user_data);

// A window of a dataset that carries an algorithm; bands are 0-based (null: 0, 1, 2 ...).
VDataset *vds_vopen(DatasetHeader *header, int32_t first_line, int32_t lines, int32_t first_cell,
                    int32_t cells, const int32_t *bands, int32_t band_count, char **error);
// A window of any dataset; bands are 1-based numbers as text ("1", "2" ...), ascending.
VDataset *vds_open(DatasetHeader *header, int32_t first_line, int32_t lines, int32_t first_cell,
                   int32_t cells, char **bands, int32_t band_count, char **error);

// The next line: 0 a line, -1 no more lines, 1 an error (vds_error_text). `buffers` has one
// pointer per output band; `segments`, when not null, one slot per band that receives its list
// of valid cells (owned by the engine until the next read or the close).
int vds_read(VDataset *vds, void **buffers, RasterLineSeg **segments, int32_t vector);
int vds_read_tobuffers(VDataset *vds, void **buffers);
int vds_read_toppbuffers(VDataset *vds, void **buffers, void **run_lists);
int vds_read_to_ms_rgbh(VDataset *vds, void **rgb_lines, void **height_lines,
                        RasterLineSeg **segments);

const char *vds_error_text(const VDataset *vds);
void vds_close(VDataset **vds);

// Abandon the current open or read of a context: its set-up or read returns failure. Outside an
// open or a read this records an internal error and returns.
void vds_abort_read(pe_context *context);
void vds_processing_error(pe_context *context, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void vds_processing_system_error(pe_context *context, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

Histogram *vds_get_histograms(VDataset *vds);
Histogram *vds_get_histograms_copy(VDataset *vds);
// 12 bytes a surface (the channels its groups fill); the number of bytes filled.
int vds_buffers_needed(VDataset *vds, uint8_t *flags);
// Prunes an algorithm in place before the display engine or the 3-D view opens it.
void vds_setup_alg_for_de(Algorithm *algorithm);
// The 3-D output size of an algorithm over a dataset: `lines` = the line of its bottom-right corner
// less that of its top-left corner in the dataset's cells, `size` = that times the 3-D window's
// aspect ratio. 0 (nothing written for a missing argument or a 2-D view), or 12 when a corner has
// no cell.
int vds_calc_3d_alg_output_size(const Algorithm *algorithm, const DatasetHeader *header,
                                double *size, double *lines);
void register_file_to_delete_on_close(pe_context *context, const char *path);

// The 3-D renderer's entry points; a later call replaces them.
typedef int (*Pe3dOpenFn)(Algorithm *algorithm, char **error, VdsProgressFn progress,
                          void *user_data);
typedef int (*Pe3dReadFn)(int handle, char **error, void **buffers, RasterLineSeg **segments,
                          int32_t vector);
typedef void (*Pe3dCloseFn)(int handle);
void pe_init_3d_func_ptrs(Pe3dOpenFn open, Pe3dReadFn read, Pe3dCloseFn close);

} // extern "C"
