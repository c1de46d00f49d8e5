// Choosing the translator of a file: first the translators whose extension list holds the file's
// extension, then every reading translator. The dataset header reader calls these through the
// registration below.

#include "kestrum/engine/translator.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"

#include <string>

namespace {

constexpr int kNotMine = KSS_ERR_RASTER_FILETYPE_UNKNOWN;

bool reads(const RasterTranslator *t) {
    return t->mode == TRANSLATOR_READ || t->mode == TRANSLATOR_READ_WRITE;
}

std::string extension_of(const char *file) {
    char *ext = KSM_get_ext(file);
    std::string e = ext ? ext : "";
    safe_free(ext);
    return e;
}

// A new header as a translator is given it: raster, translated, one byte a cell of 1 by 1, no
// coordinate space and no algorithm.
DatasetHeader *preset_header() {
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_Translated;
    h->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    h->rasterinfo.CellSize = 1;
    h->rasterinfo.cellinfo.Xdimension = 1.0;
    h->rasterinfo.cellinfo.Ydimension = 1.0;
    KSSfree(&h->coordspace.datum);
    KSSfree(&h->coordspace.projection);
    KSSfree(&h->coordspace.units);
    KSSfree(&h->Version);
    return h;
}

// Asks one translator for the header of the file: 0 with the new header, else the error.
int ask_for_header(RasterTranslator *t, const char *file, DatasetHeader **out) {
    *out = nullptr;
    if (int rc = ksm_raster_load_symbols(t))
        return rc;
    if (t->GetDatasetHeader == nullptr)
        return kss_error::library_symbol_error(t->dll ? t->dll : "", "TranslatorGetDatasetHeader");
    DatasetHeader *h = preset_header();
    int rc = t->GetDatasetHeader(h, file);
    if (rc != 0) {
        ef_dshdr(h);
        return rc;
    }
    h->rasterinfo.translator = t;
    *out = h;
    return 0;
}

int ask_for_attrs(RasterTranslator *t, DatasetHeader *header, const char *file) {
    if (int rc = ksm_raster_load_symbols(t))
        return rc;
    if (t->GetFileAttrs == nullptr)
        return kss_error::library_symbol_error(t->dll ? t->dll : "", "TranslatorGetFileAttrs");
    int rc = t->GetFileAttrs(header, file);
    if (rc == 0)
        header->rasterinfo.translator = t;
    return rc;
}

const char *extensions_of(const RasterTranslator *t) {
    return t ? t->extensions : nullptr;
}

[[maybe_unused]] const bool g_registered = [] {
    KSS_register_raster_translators(eg_dshdr_translated, ksm_raster_get_file_attrs, extensions_of);
    return true;
}();

} // namespace

extern "C" {

int eg_dshdr_translated(DatasetHeader **header, const char *file) {
    *header = nullptr;
    RasterTranslator *list = ksm_raster_get_translator_list();
    if (list == nullptr || file == nullptr)
        return kss_error::raster_filetype_unknown();
    const std::string ext = extension_of(file);
    // The extension pass ends at the first translator that answers anything but "not mine".
    int result = kNotMine;
    if (!ext.empty())
        for (RasterTranslator *t = list; t != nullptr && result == kNotMine; t = t->next)
            if (reads(t) && translator_extension_matches(t->extensions, ext.c_str()))
                result = ask_for_header(t, file, header);
    if (result != 0) {
        // Every reading translator is asked until one claims the file, only the first when a
        // translator of the extension failed. Unclaimed, the file gets the first failure, the
        // extension's before the others, so that a format refused for its content is told so.
        int failed = result;
        std::string failure = failed != kNotMine ? KSS_error_text() : std::string();
        for (RasterTranslator *t = list; t != nullptr; t = t->next) {
            if (!reads(t))
                continue;
            const int rc = ask_for_header(t, file, header);
            if (rc == 0 || result != kNotMine)
                break;
            if (rc != kNotMine && failed == kNotMine) {
                failed = rc;
                failure = KSS_error_text();
            }
        }
        if (*header == nullptr && failed != kNotMine)
            return KSS_setup_error_text(failed, failure.c_str());
    }
    if (*header != nullptr) {
        setup_all_region(&(*header)->rasterinfo);
        return 0;
    }
    return kss_error::raster_filetype_unknown();
}

int ksm_raster_get_file_attrs(DatasetHeader *header, const char *data_file) {
    RasterTranslator *list = ksm_raster_get_translator_list();
    if (list == nullptr || header == nullptr || data_file == nullptr)
        return kss_error::raster_filetype_unknown();
    const std::string ext = extension_of(data_file);
    int result = kNotMine;
    if (!ext.empty())
        for (RasterTranslator *t = list; t != nullptr; t = t->next) {
            if (!reads(t) || !translator_extension_matches(t->extensions, ext.c_str()))
                continue;
            result = ask_for_attrs(t, header, data_file);
            if (result != kNotMine)
                return result;
        }
    for (RasterTranslator *t = list; t != nullptr; t = t->next) {
        if (!reads(t))
            continue;
        result = ask_for_attrs(t, header, data_file);
        if (result != kNotMine)
            return result;
    }
    return kss_error::raster_filetype_unknown();
}

} // extern "C"
