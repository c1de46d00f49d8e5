// The UDF translator (write only): a native ".kss" header over band-interleaved data in ".bil",
// with an ARC/INFO ".hdr" for the same data written beside them by the ".hdr" translator's
// header writer, loaded for the span of that step. The result opens both as a native dataset and
// as a BIL file.

#include "raster_translators/translator_base.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/install_dirs.h"

#include <cstring>
#include <string>

namespace {

constexpr const char *kDescription = "UDF ";
constexpr const char *kHeaderLibrary = "ksm_raster_arcinfo_hdr.so";

using raster_translators::RawSpan;

using raster_translators::set_text;

// The ".hdr" beside the header, by the ".hdr" translator's header writer; nothing (and success)
// when that library or its export is not installed.
int write_arcinfo_header(DatasetHeader *header) {
    char dir[KSM_INSTALL_PATH_SIZE + 1] = "";
    char *path = nullptr;
    if (KSM_get_raster_translator_dir(dir) != 0 ||
        KSM_build_abs_fspec(&path, dir, kHeaderLibrary) != 0 || path == nullptr) {
        safe_free(path);
        return 0;
    }
    void *library = ksm_dlopen(nullptr, path, 0);
    safe_free(path);
    if (library == nullptr)
        return 0;
    using WriteHeader = int (*)(DatasetHeader *);
    auto write =
        reinterpret_cast<WriteHeader>(ksm_dlsym(library, "ksm_raster_arcinfo_write_header"));
    int rc = 0;
    if (write != nullptr) {
        char *name = header->Name;
        header->Name = KSM_replace_ext(name ? name : "", ".hdr");
        rc = write(header);
        safe_free(header->Name);
        header->Name = name;
    }
    ksm_dlclose(library);
    return rc;
}

int open_write(RasterHandle *h, DatasetHeader *header) {
    if (header->coordspace.rotation != 0)
        return kss_error::raster_error(
            "Cannot save a rotated dataset to an ArcInfo \".HDR\" file.");
    set_text(&header->DataFile, std::string(header->DataFile ? header->DataFile : "") + ".bil");
    {
        RawSpan raw(header);
        if (int rc = ep_dshdr(header, header->Name ? header->Name : ""))
            return rc;
        if (int rc = eow_raster(h, header))
            return rc;
    }
    return write_arcinfo_header(header);
}

// The translator's entry points: the core's raw writer does the writing.
struct UdfTranslator : raster_translators::Translator<UdfTranslator> {
    static constexpr raster_translators::SaveAsMode kSaveAsModes[] = {
        {3, "MultiLayer"}, {1, "RGB"}, {0, nullptr}};
    static constexpr int32_t kSaveAsCellTypes = 126;
    static int get_info(RasterTranslator *t) {
        raster_translators::describe(t, kDescription, ".kss", "6a", TRANSLATOR_WRITE);
        return 0;
    }
    static constexpr auto open_dataset_write = open_write;
    static constexpr auto write_lines = raster_translators::write_raw_lines;
    static constexpr auto close_dataset = raster_translators::close_data_file;
};

} // namespace

KESTRUM_RASTER_TRANSLATOR(UdfTranslator, GetInfo, FreeInfo, OpenDatasetWrite, WriteLines,
                          CloseDataset, GetFileSize, OpenSaveGuiInternal)
