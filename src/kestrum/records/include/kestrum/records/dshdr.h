#pragma once
// Dataset headers (block DatasetHeader, files ".kss"): the description of every raster, vector
// and virtual dataset, with its allocate, free, read, write and copy family, the headers of new
// datasets, and the Fourier-transform look-ups that work on headers.

#include "kestrum/records/coordspace.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/rasterinfo.h"

#include <cstdint>

struct Algorithm;
struct KssMember;
struct RasterTranslator;

extern "C" {

enum DataType : int32_t {
    DataType_None = 0,
    DataType_Unknown = 1,
    DataType_Raster = 2,
    DataType_Vector = 3,
};

enum DataSetType : int32_t {
    DataSetType_None = 0,
    DataSetType_Unknown = 1,
    DataSetType_KSStorage = 2, // the system's own band-interleaved raw file
    DataSetType_BandInterleavedLine = 3,
    DataSetType_IFUT = 4,
    DataSetType_AImage = 5,
    DataSetType_GeoScanMk2 = 6,
    DataSetType_Translated = 7, // read and written by a raster translator plug-in
};

enum ByteOrder : int32_t {
    ByteOrder_None = 0,
    ByteOrder_MSBFirst = 1,
    ByteOrder_LSBFirst = 2,
};

struct DatasetHeader {
    char *Version;
    char *Name; // the path the header was read from (the file's Name member is not kept)
    char *Description;
    char *SourceDataset;
    int64_t LastUpdated; // seconds since 1970, GMT
    char *DataFile;      // the data file's path, without extension unless given otherwise
    char *SensorName;
    int64_t SenseDate;    // 0 when unknown
    int64_t HeaderOffset; // bytes before the data in the data file
    int32_t DataSetType;
    int32_t ByteOrder;
    CoordSpace coordspace;
    int32_t DataType;
    RasterInfo rasterinfo; // used when DataType is Raster
    VectorInfo vectorinfo; // used when DataType is Vector
    FFTInfo fftinfo;       // present when FrequencyLevel > 0
    RadarInfo radarinfo;
    char *Comments;
    Algorithm *algorithm; // owned; set for a virtual dataset
    int32_t keep_version; // 1: the writer keeps Version instead of writing "7.1"
};

int ea_dshdr(DatasetHeader **header);
int ee_dshdr(KssMember **table);
int ef_dshdr(DatasetHeader *header);
int ef_dshdr_contents(DatasetHeader *header);

// Reads the header of any dataset: a ".kss" header, a vector file, an algorithm used as a
// dataset, or a file a raster translator reads. 0 or an error code; on failure *header is null.
int eg_dshdr(DatasetHeader **header, const char *path);
int eg_dshdr_alg_or_kss(DatasetHeader **header, const char *path);
// The name made absolute against the directory, or found on the dataset search path.
int eg_dshdr_standard(DatasetHeader **header, const char *directory, const char *name);
// Writes the header; for a translated dataset to a ".kss" file beside its data.
int ep_dshdr(DatasetHeader *header, const char *path);
int cp_dshdr(DatasetHeader **out, const DatasetHeader *source);
int cp_dshdr_noalloc(DatasetHeader *destination, const DatasetHeader *source);

int df_raster_dshdr(DatasetHeader **header, const char *data_path, int32_t cells_per_line,
                    int32_t lines, int32_t bands, int32_t cell_type);
int df_vector_dshdr(DatasetHeader **header, const char *data_path);
int df_dshdr_import(DatasetHeader **header);

// A vector header over the algorithm's coordinate space and corners.
int KSS_setup_fake_dshdr(DatasetHeader *header, const Algorithm *algorithm);
int KSS_create_fake_dshdr(DatasetHeader **header, const Algorithm *algorithm);
// The raster description of a virtual dataset from its algorithm.
int KSS_setup_dsh_from_alg(DatasetHeader *header);
// What every virtual raster takes from its algorithm: the storage, a copy of the coordinate space
// (over the header's, which must hold nothing of its own) and registration, and 8-byte real cells
// with the algorithm's null value.
void KSS_setup_dsh_raster_frame(DatasetHeader *header, const Algorithm *algorithm);

// 0 when a dataset may be written under that name, else 5 or 8 (recorded).
int KSM_can_write_dshdr(const char *name);

// Fourier-transform data: whether a header holds it (itself or through its algorithm), the
// header below an algorithm that carries it (owned by the caller), and a copy of it.
int alg_is_fft(const Algorithm *algorithm);
int dshdr_is_fft(const DatasetHeader *header);
DatasetHeader *fft_find_info_block(const DatasetHeader *header);
int fft_find_info(const DatasetHeader *header, FFTInfo **fft);

// Services of higher layers that the reader and writer call. Each has a plain default (no
// translator reads anything, no world file is used) until its layer registers the real one
// when the library loads; a null argument restores the default.
typedef int (*KssTranslatedHeaderFn)(DatasetHeader **header, const char *path);
typedef int (*KssFileAttrsFn)(DatasetHeader *header, const char *data_path);
typedef const char *(*KssTranslatorExtensionsFn)(const RasterTranslator *translator);
// The file extensions of the translator that reads a dataset (";"-separated), or null.
const char *KSS_translator_extensions(const RasterTranslator *translator);
void KSS_register_raster_translators(KssTranslatedHeaderFn read_header, KssFileAttrsFn file_attrs,
                                     KssTranslatorExtensionsFn extensions);
// The raster description of a virtual dataset from its algorithm (KSS_setup_dsh_from_alg, whose
// null checks come first); by default only what the algorithm itself gives.
typedef int (*KssVirtualDescriptionFn)(DatasetHeader *header);
void KSS_register_virtual_datasets(KssVirtualDescriptionFn describe);
typedef int (*KssWorldFileToHeaderFn)(DatasetHeader *header, const char *world_file);
typedef int (*KssWorldFileForHeaderFn)(DatasetHeader *header);
void KSS_register_world_files(KssWorldFileToHeaderFn add_to_header,
                              KssWorldFileForHeaderFn write_for_header);

// Told the name of every dataset header read (eg_dshdr, and so every road through it), before
// the read; for tests and diagnostics that count how often a dataset is opened. None by default;
// a null argument removes it. Returns the hook it replaced.
typedef void (*KssHeaderReadHookFn)(const char *path);
KssHeaderReadHookFn KSS_set_dshdr_read_hook(KssHeaderReadHookFn hook);

} // extern "C"
