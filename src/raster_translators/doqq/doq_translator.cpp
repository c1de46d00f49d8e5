// The DOQ translator (read only): USGS Digital Ortho Quad files of one or more 8- or 16-bit
// bands, interleaved by line or by pixel, behind a keyword header (version 2) or a fixed-format
// header of four image lines (version 1).

#include "doq_reader.h"

#include "raster_translators/translator_base.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

using raster_translators::set_text;

constexpr const char *kDescription = "USGS Digital Ortho Quad ";

// unique_ptr runs its deleter only on a non-null pointer, so the result of a failed fopen can be
// stored and tested without fclose being reached. Every early return below closes the file this
// way.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The version of an open file: 0, 1 or 2.
int file_version(FILE *f) {
    // A file shorter than 80 bytes is no error here: the count really read goes to the version
    // test with the bytes.
    unsigned char first[80] = {};
    std::rewind(f);
    const size_t got = std::fread(first, 1, sizeof first, f);
    // Back to byte 0, because both header readers take the file from its current position.
    std::rewind(f);
    return doq::version(first, got);
}

int build_header(DatasetHeader *h, const char *file) {
    // A null name gives an empty File and ends in the same error as a file that cannot be opened,
    // with "" as its name.
    File f(file ? std::fopen(file, "rb") : nullptr);
    if (!f)
        return kss_error::cannot_open_file(file ? file : "");
    const int v = file_version(f.get());
    if (v == 0)
        return kss_error::raster_filetype_unknown();
    int rc;
    if (v == 2) {
        struct stat st;
        // When fstat fails the size is 0, the text is empty and the outcome is left to
        // version_2_dataset.
        const int64_t size = ::fstat(fileno(f.get()), &st) == 0 ? st.st_size : 0;
        // The keyword records are read up to the end of the file at most.
        std::string text(static_cast<size_t>(std::min<int64_t>(size, int64_t{1} << 20)), '\0');
        // Cuts the text to the bytes fread delivered, so no padding zeros are parsed. For a file
        // of 50,000,000 bytes the text is the first 1,048,576, while the full size is still passed
        // on beside it.
        text.resize(std::fread(text.data(), 1, text.size(), f.get()));
        rc = doq::version_2_dataset(h, text, size);
    } else {
        rc = doq::version_1_dataset(h, f.get());
    }
    // The settings below are common to both versions and are made only once the header has been
    // accepted.
    if (rc != 0)
        return rc;
    raster_translators::start_translated_header(h, file);
    h->coordspace.rotation = 0;
    h->ByteOrder = byteorder();
    return 0;
}

// Tests only the version in the first bytes and parses no header, so a file accepted here can
// still be refused by build_header.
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
    // The image stays owned here until open_image succeeds; on failure it is destroyed and the
    // handle's translator_data is left as it was. After release() the handle holds the only
    // pointer to it.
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
    // Mode 1 selects the list readers, any other value the range readers; with the interleaving
    // this picks one of four functions that take the same arguments.
    const bool list = h->band_mode == 1;
    if (image->by_pixel)
        return list ? rd_bip_list(h, buffers, first_line, count, h->swap)
                    : rd_bip_range(h, buffers, first_line, count, h->swap);
    return list ? rd_bil_list(h, buffers, first_line, count, h->swap)
                : rd_bil_range(h, buffers, first_line, count, h->swap);
}

// The translator's entry points; it refuses points, positioned writes and writing, and offers the
// save-as dialog's block all the same.
struct DoqTranslator : raster_translators::Translator<DoqTranslator> {
    using State = doq::Image;
    static constexpr const char *kDescription = ::kDescription;
    static constexpr const char *kNotSupported = "This function not supported by DOQQ translator";
    static constexpr raster_translators::SaveAsMode kSaveAsModes[] = {
        {3, "Multi-Layer"}, {1, "RGB"}, {4, "GrayScale"}, {2, "Palette"}, {0, nullptr}};
    static constexpr int32_t kSaveAsCellTypes = 8;
    static int get_info(RasterTranslator *t) {
        raster_translators::describe(t, kDescription, ".doq", "1.0", TRANSLATOR_READ);
        return 0;
    }
    static constexpr auto get_file_attrs = file_attrs;
    static constexpr auto get_dataset_header = build_header;
    static constexpr auto open_dataset_read = open_read;
    // The "::" is needed: inside the struct the plain name would mean the member being declared,
    // not the function above.
    static constexpr auto read_lines = ::read_lines;
};

} // namespace

KESTRUM_RASTER_TRANSLATOR(DoqTranslator, GetInfo, FreeInfo, GetFileAttrs, GetDatasetHeader,
                          OpenDatasetRead, ReadLines, ReadPoint, Seek, CloseDataset,
                          OpenDatasetWrite, WriteLines, GetFileSize, OpenSaveGuiInternal)
