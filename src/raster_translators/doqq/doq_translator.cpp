// The DOQ translator (read only): USGS Digital Ortho Quad files of one or more 8- or 16-bit
// bands, interleaved by line or by pixel, behind a keyword header (version 2) or a fixed-format
// header of four image lines (version 1).

#include "doq_reader.h"

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"
#include "ksmguig/saveas.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

using raster_translators::guarded;
using raster_translators::set_text;

constexpr const char *kDescription = "USGS Digital Ortho Quad ";

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The version of an open file: 0, 1 or 2.
int file_version(FILE *f) {
    unsigned char first[80] = {};
    std::rewind(f);
    const size_t got = std::fread(first, 1, sizeof first, f);
    std::rewind(f);
    return doq::version(first, got);
}

int build_header(DatasetHeader *h, const char *file) {
    File f(file ? std::fopen(file, "rb") : nullptr);
    if (!f)
        return kss_error::cannot_open_file(file ? file : "");
    const int v = file_version(f.get());
    if (v == 0)
        return kss_error::raster_filetype_unknown();
    int rc;
    if (v == 2) {
        struct stat st;
        const int64_t size = ::fstat(fileno(f.get()), &st) == 0 ? st.st_size : 0;
        // The keyword records are read up to the end of the file at most.
        std::string text(static_cast<size_t>(std::min<int64_t>(size, int64_t{1} << 20)), '\0');
        text.resize(std::fread(text.data(), 1, text.size(), f.get()));
        rc = doq::version_2_dataset(h, text, size);
    } else {
        rc = doq::version_1_dataset(h, f.get());
    }
    if (rc != 0)
        return rc;
    raster_translators::start_translated_header(h, file);
    h->coordspace.rotation = 0;
    h->ByteOrder = byteorder();
    return 0;
}

int file_attrs(DatasetHeader *header, const char *file) {
    File f(file ? std::fopen(file, "rb") : nullptr);
    if (!f)
        return kss_error::cannot_open_file(file ? file : "");
    if (file_version(f.get()) == 0)
        return kss_error::raster_filetype_unknown();
    TranslatorSetCaps(header, 0);
    return 0;
}

int open_read(RasterHandle *h, DatasetHeader *header) {
    if (!header)
        return kss_error::raster_filetype_unknown();
    auto image = std::make_unique<doq::Image>();
    if (const int rc = doq::open_image(header, image.get()); rc != 0)
        return rc;
    h->translator_data = image.release();
    return 0;
}

int read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    const auto *image = static_cast<const doq::Image *>(h->translator_data);
    if (!image)
        return kss_error::raster_error("No translator data. Could not read lines.");
    const bool list = h->band_mode == 1;
    if (image->by_pixel)
        return list ? rd_bip_list(h, buffers, first_line, count, h->swap)
                    : rd_bip_range(h, buffers, first_line, count, h->swap);
    return list ? rd_bil_list(h, buffers, first_line, count, h->swap)
                : rd_bil_range(h, buffers, first_line, count, h->swap);
}

constexpr const char *kNotSupported = "This function not supported by DOQQ translator";

} // namespace

extern "C" {

int TranslatorGetInfo(RasterTranslator *t) {
    return guarded("TranslatorGetInfo", [&] {
        set_text(&t->description, kDescription);
        set_text(&t->extensions, ".doq");
        set_text(&t->version, "1.0");
        t->mode = TRANSLATOR_READ;
        return 0;
    });
}

int TranslatorFreeInfo(void) {
    return 0;
}

int TranslatorGetFileAttrs(DatasetHeader *header, const char *file) {
    return guarded("TranslatorGetFileAttrs", [&] { return file_attrs(header, file); });
}

int TranslatorGetDatasetHeader(DatasetHeader *h, const char *file) {
    return guarded("TranslatorGetDatasetHeader", [&] { return build_header(h, file); });
}

int TranslatorOpenDatasetRead(RasterHandle *h, DatasetHeader *header) {
    return guarded("TranslatorOpenDatasetRead", [&] { return open_read(h, header); });
}

int TranslatorReadLines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    return guarded("TranslatorReadLines",
                   [&] { return read_lines(h, buffers, first_line, count); });
}

int TranslatorReadPoint(RasterHandle *, void **, int32_t, int32_t) {
    return kss_error::cannot_seek_file(kNotSupported);
}

int TranslatorSeek(RasterHandle *h, void **, int32_t, int64_t) {
    return raster_translators::refuse_seek(h, kDescription);
}

int TranslatorCloseDataset(RasterHandle *h) {
    return guarded("TranslatorCloseDataset", [&] {
        std::unique_ptr<doq::Image> image(static_cast<doq::Image *>(h->translator_data));
        h->translator_data = nullptr;
        return 0;
    });
}

int TranslatorOpenDatasetWrite(RasterHandle *, DatasetHeader *) {
    return kss_error::cannot_seek_file(kNotSupported);
}

int TranslatorWriteLines(RasterHandle *, void **, int32_t) {
    return kss_error::cannot_seek_file(kNotSupported);
}

int TranslatorGetFileSize(int32_t, int32_t cells, int32_t lines, const double *,
                          int32_t bytes_per_cell, int32_t bands, int64_t *size) {
    return raster_translators::file_size(cells, lines, bytes_per_cell, bands, size);
}

int TranslatorOpenSaveGuiInternal(int32_t, int32_t, const char *) {
    return guarded("TranslatorOpenSaveGuiInternal", [&] {
        static const g_saveas_mode modes[] = {
            {3, "Multi-Layer"}, {1, "RGB"}, {4, "GrayScale"}, {2, "Palette"}, {0, nullptr}};
        return raster_translators::open_saveas(modes, 8);
    });
}

} // extern "C"
