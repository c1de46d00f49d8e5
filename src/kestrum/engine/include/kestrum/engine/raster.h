#pragma once
// Raster access: a window of lines, cells and bands of a raster dataset opened for reading, or a
// whole dataset opened for writing, with whole lines moved between the data file and one buffer
// per band. The system's own band-interleaved files and three older layouts are read here; every
// other format goes through its translator plug-in.

#include <cstddef>
#include <cstdint>

struct DatasetHeader;
struct MmVDataset;
namespace kestrum {
class FileReplacement;
}
struct RasterTranslator;
struct RasterLineSeg;

extern "C" {

struct RasterHandle;
// Reads `count` lines from the absolute line `first_line` on into one buffer per selected band
// (nr_bytes_rqst bytes a line): 0 or an error code.
typedef int (*RasterReadLinesFn)(RasterHandle *handle, void **buffers, int32_t first_line,
                                 int32_t count);
typedef int (*RasterReadLinesExFn)(RasterHandle *handle, void **buffers, RasterLineSeg **segments,
                                   int32_t first_line, int32_t count);
typedef void (*RasterWordSwapFn)(void *words, size_t count);

// What the program decides for an output from the user's preferences; the writers (this library
// and the translator plug-ins) read no preference themselves. Zero everywhere is the preferences'
// defaults.
struct RasterWriteOptions {
    // 1: a translated output gets its world file ("WriteWorldFileOnSave").
    int32_t world_file;
    // 1: a GeoTIFF output is written as a standard TIFF, without georeferencing keys ("savegeo"
    // off).
    int32_t no_geotiff_georeferencing;
    // 1: a NITF output is written without corner coordinates ("NITFSaveGeo" off).
    int32_t no_nitf_georeferencing;
};

// Zero-filled by the caller and filled by the open call; ec_raster releases what it owns (the
// caller frees the record). A failed open is closed with ec_raster all the same.
struct RasterHandle {
    int fd;                // -1 when closed or not used
    const char *file_name; // the header's DataFile (not owned)
    RasterReadLinesFn read_lines;
    RasterReadLinesExFn read_lines_ex;
    uint8_t want_mask;
    int32_t first_line_nr;
    int32_t nr_lines;
    int32_t first_cell_nr;
    int32_t nr_cells;
    int32_t nr_bytes_rqst; // nr_cells x cellsizeof
    int32_t band_mode;     // 1: a list of bands; 2: a range from the first
    int32_t nr_bands;
    int32_t *band_index; // owned: 0-based file band of each selected band
    int32_t cellsizeof;
    unsigned char null_value[8]; // in the cell type; zero without one
    int32_t bands_per_line;
    int32_t cells_per_line;
    int64_t bytes_per_line;
    int64_t bytes_per_band;
    int64_t header_offset;
    int32_t swap;      // cells are reversed after reading
    void *line_buffer; // owned
    void *point_cache; // owned
    RasterWordSwapFn word_swap;
    RasterTranslator *translator; // not owned
    void *translator_data;        // the plug-in's own state between its open and close
    DatasetHeader *dshdr;         // not owned; set while the handle is open
    MmVDataset *vds;
    uint8_t lines_only;
    int64_t write_position; // where the next line of ep_raster goes
    // Writing a raw data file: its new contents, beside it until complete (owned), and the end
    // of the furthest line written.
    kestrum::FileReplacement *replacement;
    int64_t written_end;
    // Reading a raw data file whose band lines are kept between reads (owned).
    void *block_source;
    // Set by the caller before eow_raster; the translator's writer reads them from the handle.
    RasterWriteOptions write_options;
    // Reading lines one at a time at a steady step of lines: the last line read, the step that
    // led to it (0 before a second read), and the furthest line asked of the system ahead.
    int32_t ahead_line;
    int32_t ahead_step;
    int32_t ahead_until;
};

// Opens a window for reading: band names are 1-based numbers as text; in band mode 1 every name
// is read and they must not decrease, in mode 2 only the first (the rest follow it).
int eo_raster(RasterHandle *handle, DatasetHeader *header, int32_t first_line, int32_t lines,
              int32_t first_cell, int32_t cells, int32_t band_mode, int32_t band_count,
              char **band_names);
int ec_raster(RasterHandle *handle);

// Creates the output for the whole dataset of the header, as the handle's write_options say. Lines
// are written from the header's HeaderOffset on; bytes before it are left as they are. A raw data
// file is written beside the file it replaces: ec_raster puts it in place once its last line has
// been written, and otherwise (a write failed, or the writer stopped early) removes it and leaves
// any old data file as it was, returning error 5.
int eow_raster(RasterHandle *handle, DatasetHeader *header);
// Appends lines (each band line of NrOfCellsPerLine cells, band after band).
int ep_raster(RasterHandle *handle, void **buffers, int32_t count);
// Writes one band of the next lines, leaving the other bands' lines as they are.
int ep_raster_1band(RasterHandle *handle, const void *buffer, int32_t count, int32_t band);
// Writes one band line at its place.
int ep_raster_1band_1line(RasterHandle *handle, const void *buffer, int32_t band, int32_t line);
// Writes lines from a byte offset of the data file on (raw files only).
int ep_seek_raster(RasterHandle *handle, void **buffers, int32_t count, int64_t offset);

// The line readers of the raw layouts, by band list or range, with and without reversing cells.
int rd_kss_list(RasterHandle *handle, void **buffers, int32_t first_line, int32_t count);
int rd_kss_list_reverse(RasterHandle *handle, void **buffers, int32_t first_line, int32_t count);
int rd_kss_range(RasterHandle *handle, void **buffers, int32_t first_line, int32_t count);
int rd_kss_range_reverse(RasterHandle *handle, void **buffers, int32_t first_line, int32_t count);

// Of the absolute line `line`, only the window cells at `positions` (`count` of them, 0 to
// `last`) of every selected band, one after another into the band's buffer: 0, an error code, or
// -1 when the handle reads whole lines only (its band lines are not kept in memory, or its layout
// is not band-interleaved by line). `step`, when not 0, is what the maker of the positions found
// them to be: positions[0] + j * step for every j (a step its first, second and last positions
// contradict is not taken); 0 when not known.
int eg_raster_cells(RasterHandle *handle, void **buffers, int32_t line, const int32_t *positions,
                    int32_t count, int32_t last, int32_t step);

// Reverses the bytes of each of `count` values of `size` bytes; 0.
int swap_bytes(void *buffer, size_t count, int32_t size);
void swap_bytes_to_buffer(const void *source, void *destination, int32_t size);

} // extern "C"

namespace kestrum::engine {

// While a thread holds one, the raw data files it opens for reading keep the band lines read
// (up to 64 MiB for the process) for later readings of the same unchanged file: a view that
// computes the same data again and again reads it from memory. Nests.
class RasterBlockReuse {
  public:
    RasterBlockReuse();
    ~RasterBlockReuse();
    RasterBlockReuse(const RasterBlockReuse &) = delete;
    RasterBlockReuse &operator=(const RasterBlockReuse &) = delete;
};

} // namespace kestrum::engine
