#pragma once
// The skeleton of a raster translator plug-in. A plug-in's class derives from Translator<Own> and
// holds the work behind its entry points as static members; one line
//
//     KESTRUM_RASTER_TRANSLATOR(Own, GetInfo, GetFileAttrs, GetDatasetHeader, ...)
//
// exports the entry points it lists under the names the core library binds (GetInfo gives
// TranslatorGetInfo, OpenDatasetRead gives TranslatorOpenDatasetRead, ...), each run through
// guarded() so that no exception leaves the plug-in. A plug-in lists only the entry points it
// supports: the core library treats a missing one as absent.
//
// Entry        member                  the base's form (used when Own has no member of that name)
// GetInfo      get_info(record)        -
// GetInfoEx    get_info_ex(&list)      -
// FreeInfo     free_info()             0
// GetFileAttrs get_file_attrs(h, file) Own::get_dataset_header on a scratch header (file_attrs)
// GetDatasetHeader get_dataset_header(h, file)
// OpenDatasetRead, OpenDatasetReadResample, ReadLines, ReadPoint, OpenDatasetWrite, WriteLines
//              open_dataset_read, open_dataset_read_resample, read_lines, read_point,
//              open_dataset_write, write_lines
//                                      read_point, open_dataset_write and write_lines refuse with
//                                      error 6 and Own::kNotSupported
// Seek         seek(...)               error 6 naming the data file and Own::kDescription
// CloseDataset close_dataset(handle)   frees the handle's Own::State; 0
// GetFileSize  get_file_size(...)      cells x lines x bytes per cell x bands (file_size)
// OpenSaveGuiInternal open_save_gui_internal(a, b, description)
//                                      the common save-as dialog with Own::kSaveAsModes and
//                                      Own::kSaveAsCellTypes
// OpenSaveOptionsGui open_save_options_gui(features, description)
// Shutdown     shutdown()              -

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/platform/error_codes.h"

#include <cstdint>

struct DatasetHeader;
struct RasterTranslator;
struct raster_feature_set;

namespace raster_translators {

template <class Own> struct Translator {
    static int free_info() { return 0; }

    static int get_file_attrs(DatasetHeader *header, const char *file) {
        return file_attrs(header, file, Own::get_dataset_header);
    }

    static int read_point(RasterHandle *, void **, int32_t, int32_t) {
        return kss_error::cannot_seek_file(Own::kNotSupported);
    }
    static int open_dataset_write(RasterHandle *, DatasetHeader *) {
        return kss_error::cannot_seek_file(Own::kNotSupported);
    }
    static int write_lines(RasterHandle *, void **, int32_t) {
        return kss_error::cannot_seek_file(Own::kNotSupported);
    }

    static int seek(RasterHandle *handle, void **, int32_t, int64_t) {
        return refuse_seek(handle, Own::kDescription);
    }

    static int close_dataset(RasterHandle *handle) {
        delete static_cast<typename Own::State *>(handle->translator_data);
        handle->translator_data = nullptr;
        return 0;
    }

    static int get_file_size(int32_t, int32_t cells, int32_t lines, const double *,
                             int32_t bytes_per_cell, int32_t bands, int64_t *size) {
        return file_size(cells, lines, bytes_per_cell, bands, size);
    }

    static int open_save_gui_internal(int32_t, int32_t, const char *) {
        return open_saveas(Own::kSaveAsModes, Own::kSaveAsCellTypes);
    }
};

} // namespace raster_translators

// One exported entry point: its C name, parameters, and the member it runs.
#define KSM_TRANSLATOR_EXPORT(Own, entry, member, params, args)                                    \
    extern "C" int Translator##entry params {                                                      \
        return ::raster_translators::guarded("Translator" #entry,                                  \
                                             [&] { return Own::member args; });                    \
    }

#define KSM_TRANSLATOR_ENTRY_GetInfo(Own)                                                          \
    KSM_TRANSLATOR_EXPORT(Own, GetInfo, get_info, (RasterTranslator * record), (record))
#define KSM_TRANSLATOR_ENTRY_GetInfoEx(Own)                                                        \
    KSM_TRANSLATOR_EXPORT(Own, GetInfoEx, get_info_ex, (RasterTranslator * **records), (records))
#define KSM_TRANSLATOR_ENTRY_FreeInfo(Own)                                                         \
    KSM_TRANSLATOR_EXPORT(Own, FreeInfo, free_info, (void), ())
#define KSM_TRANSLATOR_ENTRY_GetFileAttrs(Own)                                                     \
    KSM_TRANSLATOR_EXPORT(Own, GetFileAttrs, get_file_attrs,                                       \
                          (DatasetHeader * header, const char *file), (header, file))
#define KSM_TRANSLATOR_ENTRY_GetDatasetHeader(Own)                                                 \
    KSM_TRANSLATOR_EXPORT(Own, GetDatasetHeader, get_dataset_header,                               \
                          (DatasetHeader * header, const char *file), (header, file))
#define KSM_TRANSLATOR_ENTRY_OpenDatasetRead(Own)                                                  \
    KSM_TRANSLATOR_EXPORT(Own, OpenDatasetRead, open_dataset_read,                                 \
                          (RasterHandle * handle, DatasetHeader * header), (handle, header))
#define KSM_TRANSLATOR_ENTRY_OpenDatasetReadResample(Own)                                          \
    KSM_TRANSLATOR_EXPORT(Own, OpenDatasetReadResample, open_dataset_read_resample,                \
                          (RasterHandle * handle, DatasetHeader * real, DatasetHeader * header),   \
                          (handle, real, header))
#define KSM_TRANSLATOR_ENTRY_ReadLines(Own)                                                        \
    KSM_TRANSLATOR_EXPORT(Own, ReadLines, read_lines,                                              \
                          (RasterHandle * handle, void **buffers, int32_t first, int32_t count),   \
                          (handle, buffers, first, count))
#define KSM_TRANSLATOR_ENTRY_ReadPoint(Own)                                                        \
    KSM_TRANSLATOR_EXPORT(Own, ReadPoint, read_point,                                              \
                          (RasterHandle * handle, void **values, int32_t line, int32_t cell),      \
                          (handle, values, line, cell))
#define KSM_TRANSLATOR_ENTRY_Seek(Own)                                                             \
    KSM_TRANSLATOR_EXPORT(Own, Seek, seek,                                                         \
                          (RasterHandle * handle, void **buffers, int32_t count, int64_t offset),  \
                          (handle, buffers, count, offset))
#define KSM_TRANSLATOR_ENTRY_CloseDataset(Own)                                                     \
    KSM_TRANSLATOR_EXPORT(Own, CloseDataset, close_dataset, (RasterHandle * handle), (handle))
#define KSM_TRANSLATOR_ENTRY_OpenDatasetWrite(Own)                                                 \
    KSM_TRANSLATOR_EXPORT(Own, OpenDatasetWrite, open_dataset_write,                               \
                          (RasterHandle * handle, DatasetHeader * header), (handle, header))
#define KSM_TRANSLATOR_ENTRY_WriteLines(Own)                                                       \
    KSM_TRANSLATOR_EXPORT(Own, WriteLines, write_lines,                                            \
                          (RasterHandle * handle, void **buffers, int32_t count),                  \
                          (handle, buffers, count))
#define KSM_TRANSLATOR_ENTRY_GetFileSize(Own)                                                      \
    KSM_TRANSLATOR_EXPORT(Own, GetFileSize, get_file_size,                                         \
                          (int32_t mode, int32_t cells, int32_t lines, const double *extent,       \
                           int32_t bytes_per_cell, int32_t bands, int64_t *size),                  \
                          (mode, cells, lines, extent, bytes_per_cell, bands, size))
#define KSM_TRANSLATOR_ENTRY_OpenSaveGuiInternal(Own)                                              \
    KSM_TRANSLATOR_EXPORT(Own, OpenSaveGuiInternal, open_save_gui_internal,                        \
                          (int32_t first, int32_t second, const char *description),                \
                          (first, second, description))
#define KSM_TRANSLATOR_ENTRY_OpenSaveOptionsGui(Own)                                               \
    KSM_TRANSLATOR_EXPORT(Own, OpenSaveOptionsGui, open_save_options_gui,                          \
                          (raster_feature_set * features, const char *description),                \
                          (features, description))
#define KSM_TRANSLATOR_ENTRY_Shutdown(Own)                                                         \
    KSM_TRANSLATOR_EXPORT(Own, Shutdown, shutdown, (void), ())

// KESTRUM_RASTER_TRANSLATOR(Own, entry...): the listed entry points of Own, exported.
#define KSM_TRANSLATOR_PARENS ()
#define KSM_TRANSLATOR_EXPAND(...)                                                                 \
    KSM_TRANSLATOR_EXPAND3(KSM_TRANSLATOR_EXPAND3(KSM_TRANSLATOR_EXPAND3(__VA_ARGS__)))
#define KSM_TRANSLATOR_EXPAND3(...)                                                                \
    KSM_TRANSLATOR_EXPAND2(KSM_TRANSLATOR_EXPAND2(KSM_TRANSLATOR_EXPAND2(__VA_ARGS__)))
#define KSM_TRANSLATOR_EXPAND2(...)                                                                \
    KSM_TRANSLATOR_EXPAND1(KSM_TRANSLATOR_EXPAND1(KSM_TRANSLATOR_EXPAND1(__VA_ARGS__)))
#define KSM_TRANSLATOR_EXPAND1(...) __VA_ARGS__
#define KSM_TRANSLATOR_EACH(Own, entry, ...)                                                       \
    KSM_TRANSLATOR_ENTRY_##entry(Own)                                                              \
        __VA_OPT__(KSM_TRANSLATOR_EACH_AGAIN KSM_TRANSLATOR_PARENS(Own, __VA_ARGS__))
#define KSM_TRANSLATOR_EACH_AGAIN() KSM_TRANSLATOR_EACH
#define KESTRUM_RASTER_TRANSLATOR(Own, ...)                                                        \
    KSM_TRANSLATOR_EXPAND(KSM_TRANSLATOR_EACH(Own, __VA_ARGS__))
