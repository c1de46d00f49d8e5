#pragma once
// Raster translator plug-ins: shared objects in the installation's raster_translators/linux
// directory that read and write raster formats other than the system's own. This is the interface
// between the core library and every plug-in: the translator record with its bound entry points,
// the list of translators, how a file's translator is chosen, the services the core library
// exports to plug-ins, and the feature-query block through which a format describes its save
// options.
//
// Entry points a plug-in exports (extern "C"; each returns 0 or an error code it recorded):
//   int TranslatorGetInfo(RasterTranslator *record);          fills a record made by df_translator
//   int TranslatorGetInfoEx(RasterTranslator ***records);     a plug-in serving several formats:
//       a null-terminated array (malloc_or_die) of records made by df_translator; the core takes
//       the records and frees the array
//   int TranslatorGetFileAttrs(DatasetHeader *, const char *file);  0 claims, 169 not its file
//   int TranslatorGetDatasetHeader(DatasetHeader *, const char *file);
//   and the entry points whose types follow.

#include "kestrum/records/rasterinfo.h" // raster_feature_set
#include "kestrum/util/convtype.h"      // RasterLineSeg

#include <cstdint>

struct DatasetHeader;
struct RasterHandle;
struct Algorithm;
struct Histogram;

extern "C" {

// ---- Feature-query block ----
// The core only copies and frees these; the plug-ins and the save-as front ends give the words
// their meaning.

struct raster_feature_entry {
    int32_t word;
    char *text; // owned
};

struct raster_feature_item {
    int32_t word;
    uint8_t length;
    void *data; // owned, `length` bytes
};

struct raster_feature_option {
    int32_t words[2];
    char *text; // owned
    uint8_t count;
    raster_feature_item *items; // owned
};

struct raster_feature_query {
    int32_t word;
    uint8_t bytes[2];
    uint8_t first_count;
    raster_feature_entry *first; // owned
    uint8_t second_count;
    raster_feature_option *second; // owned
    uint8_t third_count;
    raster_feature_entry *third; // owned
    raster_feature_set set;
};

// Copies into zero-filled storage of the caller; free the contents, which zeroes the block. Null
// arguments are ignored.
void cp_raster_feature_query_noalloc(raster_feature_query *target,
                                     const raster_feature_query *source);
void ef_raster_feature_query_contents(raster_feature_query *query);

// ---- Entry points ----

typedef int (*TranslatorReadLinesFn)(RasterHandle *handle, void **buffers, int32_t first_line,
                                     int32_t count);
typedef int (*TranslatorReadLinesExFn)(RasterHandle *handle, void **buffers,
                                       RasterLineSeg **segments, int32_t first_line, int32_t count);
typedef int (*TranslatorWriteLinesFn)(RasterHandle *handle, void **buffers, int32_t count);
typedef int (*TranslatorReadPointFn)(RasterHandle *handle, void **values, int32_t line,
                                     int32_t cell);
typedef int (*TranslatorOpenFn)(RasterHandle *handle, DatasetHeader *header);
typedef int (*TranslatorOpenResampleFn)(RasterHandle *handle, DatasetHeader *real_header,
                                        DatasetHeader *header);
typedef int (*TranslatorCloseFn)(RasterHandle *handle);
typedef int (*TranslatorFileFn)(DatasetHeader *header, const char *file);
typedef int (*TranslatorShutdownFn)(void);
typedef int (*TranslatorGetFileSizeFn)(int32_t kind, int32_t cells, int32_t lines,
                                       const double *extents, int32_t bytes_per_cell, int32_t bands,
                                       int64_t *size);
// Entry points the core binds but never calls (dialogs, feature queries, freeing).
typedef int (*TranslatorOtherFn)(void);

enum TranslatorMode : int32_t {
    TRANSLATOR_READ = 1,
    TRANSLATOR_WRITE = 2,
    TRANSLATOR_READ_WRITE = 3,
};

// One format served by a plug-in. Records live in the process's list and are never removed.
struct RasterTranslator {
    void *library;     // null until the entry points are bound
    char *dll;         // owned: the library's file name in the translator directory
    char *description; // owned: the format's name
    char *extensions;  // owned: ".tiff;.tif"
    char *version;     // owned
    int32_t mode;      // TranslatorMode
    raster_feature_query feature_query;
    // The twenty entry-point slots, null when the library does not export one.
    TranslatorReadLinesFn ReadLines;
    TranslatorReadLinesExFn ReadLinesEx;
    TranslatorWriteLinesFn WriteLines;
    TranslatorReadPointFn ReadPoint;
    TranslatorOpenFn OpenDatasetRead;
    TranslatorOpenFn OpenDatasetWrite;
    TranslatorCloseFn CloseDataset;
    TranslatorOtherFn unused_slot;
    TranslatorOtherFn FreeInfo;
    TranslatorOtherFn Seek; // no plug-in provides a seek
    TranslatorOtherFn OpenSaveGuiInternal;
    TranslatorOtherFn OpenSaveGui;
    TranslatorOtherFn OpenSaveOptionsGui;
    TranslatorGetFileSizeFn GetFileSize;
    TranslatorOtherFn GetFeature;
    TranslatorOtherFn QueryFeature;
    TranslatorOpenResampleFn OpenDatasetReadResample;
    TranslatorFileFn GetFileAttrs;
    TranslatorShutdownFn Shutdown;
    TranslatorFileFn GetDatasetHeader;
    RasterTranslator *next;
};

// ---- Records and the list ----

int ea_translator(RasterTranslator **record);
// Sets the defaults (no library or strings, mode 1); allocates the record first when *record is
// null.
int df_translator(RasterTranslator **record);
void ef_translator(RasterTranslator *record);
void ksm_raster_free_translator(RasterTranslator *record);

// The list of every format of every plug-in, built on the first call (under a lock) and kept
// for the life of the process.
RasterTranslator *ksm_raster_get_translator_list(void);
int ksm_raster_load_symbols(RasterTranslator *record);
int ksm_raster_unload_symbols(RasterTranslator *record);
// Unloads every bound plug-in (also run when the core library unloads).
int TranslatorUnloadSymbols(void);

// The first record whose extension list holds the extension (".tif"; whole entries, case
// ignored): modes 3, 1, 2 in that order; or the given modes, ended by 0.
RasterTranslator *find_translator_from_ext(const char *extension);
RasterTranslator *find_translator_from_ext_mode(const char *extension, ...);
RasterTranslator *find_translator_from_desc(const char *description, const char *extension);
// Whether the ";"-separated list holds the extension as a whole entry, case ignored.
int translator_extension_matches(const char *list, const char *extension);

// The translator of a file that has no ".kss" header: a new header in *header, or null with the
// error (169 when no translator claims the file).
int eg_dshdr_translated(DatasetHeader **header, const char *file);
// The translator of the data file of a ".kss" header whose storage is Translated.
int ksm_raster_get_file_attrs(DatasetHeader *header, const char *data_file);

// Colour statistics of an algorithm's 24-bit output, for saving into a paletted format.
struct RasterRGBStats {
    Histogram *red, *green, *blue; // owned, freed by ef_raster_rgb_stats
    uint32_t cube[32768];          // (red / 8) x 1024 + (green / 8) x 32 + blue / 8
};
int ksm_raster_get_rgb_histograms(Algorithm *algorithm, RasterRGBStats *stats);
void ef_raster_rgb_stats(RasterRGBStats *stats);

// ---- Services for plug-ins ----

// Capability bits: 1, the dataset is read through TranslatorOpenDatasetReadResample; 2, its rows
// are delivered north first from a file that stores them south first, and the header registers
// the rows as delivered.
enum : int32_t { TRANSLATOR_CAPS_RESAMPLE = 1, TRANSLATOR_CAPS_ROWS_TURNED = 2 };

void TranslatorSetCaps(DatasetHeader *header, int32_t bits);
int32_t TranslatorGetCaps(const DatasetHeader *header);
DatasetHeader *TranslatorGetRealDatasetHeader(DatasetHeader *header);
int TranslatorIsSubSampling(const DatasetHeader *view, const DatasetHeader *real, int32_t *x,
                            int32_t *y);
int TranslatorCalculateVirtualArea(const RasterHandle *handle, DatasetHeader *real,
                                   DatasetHeader *view, int32_t *first_cell, int32_t *first_line,
                                   int32_t *last_cell, int32_t *last_line, int32_t *cells,
                                   int32_t *lines);

} // extern "C"
