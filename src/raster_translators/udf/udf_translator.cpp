// The UDF translator (write only): a native ".kss" header over band-interleaved data in ".bil",
// with an ARC/INFO ".hdr" for the same data written beside them by the ".hdr" translator's
// header writer, loaded for the span of that step. The result opens both as a native dataset and
// as a BIL file.

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/saveas.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *kDescription = "UDF ";
constexpr const char *kHeaderLibrary = "ksm_raster_arcinfo_hdr.so";

using raster_translators::guarded;

void set_text(char **field, const std::string &value) {
    safe_free(*field);
    *field = strsave(value.c_str());
}

// The header as raw band-interleaved data for the span of a call into the core.
struct RawSpan {
    DatasetHeader *header;
    int32_t type;
    explicit RawSpan(DatasetHeader *h) : header(h), type(h ? h->DataSetType : 0) {
        if (header)
            header->DataSetType = DataSetType_KSStorage;
    }
    ~RawSpan() {
        if (header)
            header->DataSetType = type;
    }
    RawSpan(const RawSpan &) = delete;
    RawSpan &operator=(const RawSpan &) = delete;
};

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

} // namespace

extern "C" {

int TranslatorGetInfo(RasterTranslator *t) {
    return guarded("TranslatorGetInfo", [&] {
        set_text(&t->description, kDescription);
        set_text(&t->extensions, ".kss");
        set_text(&t->version, "6a");
        t->mode = TRANSLATOR_WRITE;
        return 0;
    });
}

int TranslatorFreeInfo(void) {
    return 0;
}

int TranslatorOpenDatasetWrite(RasterHandle *h, DatasetHeader *header) {
    return guarded("TranslatorOpenDatasetWrite", [&] { return open_write(h, header); });
}

int TranslatorWriteLines(RasterHandle *h, void **buffers, int32_t count) {
    return guarded("TranslatorWriteLines", [&] {
        RawSpan raw(h->dshdr);
        return ep_raster(h, buffers, count);
    });
}

int TranslatorCloseDataset(RasterHandle *h) {
    return guarded("TranslatorCloseDataset", [&] {
        if (h->fd < 0)
            return 0;
        const int rc = close(h->fd);
        h->fd = -1;
        return rc == 0 ? 0 : kss_error::cannot_close_file(h->file_name ? h->file_name : "");
    });
}

int TranslatorGetFileSize(int32_t, int32_t cells, int32_t lines, const double *, int32_t bytes,
                          int32_t bands, int64_t *size) {
    return raster_translators::file_size(cells, lines, bytes, bands, size);
}

int TranslatorOpenSaveGuiInternal(int32_t, int32_t, const char *) {
    return guarded("TranslatorOpenSaveGuiInternal", [&] {
        static const g_saveas_mode modes[] = {{3, "MultiLayer"}, {1, "RGB"}, {0, nullptr}};
        return raster_translators::open_saveas(modes, 126);
    });
}

} // extern "C"
