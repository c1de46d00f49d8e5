// The JPEG writer translator (write only): a dataset saved as a baseline JPEG in RGB or greyscale,
// with the quality of the output's feature set, one line per call. A JPEG sample is a byte: cells
// of the wider types are converted to bytes as the core library converts cell types (clamped to
// 0 to 255, reals rounded), which keeps the 0 to 255 colours the saving programs put into them.

#include "jpg_translator.h"
#include "jpeg_compress.h"

#include "raster_translators/translator_base.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kDescription = "JPEG ";

struct WriterState {
    jpeg_writer *writer = nullptr;
    std::string name; // the JPEG's path
    std::vector<unsigned char> row;
    std::vector<unsigned char> bytes; // one band's line converted to bytes (wider cells only)
    std::vector<void *> lines;        // the bands of one of several lines handed at once
    int components = 0;
    int cell_type = CellType_Unsigned8BitInteger;
    int cell_size = 1;
    int mode = 1; // compressing
    ~WriterState() { jpeg_writer_abort(&writer); }
};

void fill_feature_query(raster_feature_query *q) {
    raster_feature_option modes[2] = {{{1, 1}, const_cast<char *>("RGB"), 0, nullptr},
                                      {{4, 4}, const_cast<char *>("Greyscale"), 0, nullptr}};
    raster_feature_query source{};
    source.second_count = 2;
    source.second = modes;
    const int32_t words[9] = {94, 72, 72, 0, 1, 2, 0, 8, 0};
    std::memcpy(source.set.words, words, sizeof words);
    cp_raster_feature_query_noalloc(q, &source);
}

int library_error(const char *message) {
    return kss_error::raster_error(message);
}

int open_write(RasterHandle *h, DatasetHeader *header) {
    const char *name = header->Name ? header->Name : "";
    const raster_feature_set &features = header->rasterinfo.feature_set;
    const int mode = features.words[4];
    if (mode != 1 && mode != 4) {
        // The file is created, then refused: an empty file is left, as the format's rule has it.
        FILE *f = std::fopen(name, "wb");
        if (f == nullptr)
            return kss_error::cannot_open_file(name);
        std::fclose(f);
        return kss_error::raster_error(
            "JPEG translator only supports output to Greyscale or RGB images.");
    }
    auto s = std::make_unique<WriterState>();
    s->name = name;
    s->components = mode == 1 ? 3 : 1;
    if (h->nr_bands < s->components)
        return kss_error::raster_error(
            "JPEG translator needs a band for each colour of the image.");
    if (h->nr_cells <= 0 || h->nr_cells > 65500 || h->nr_lines <= 0 || h->nr_lines > 65500)
        return kss_error::raster_error("JPEG images hold at most 65500 cells and lines.");
    char message[256] = "";
    const int rc = jpeg_writer_open(&s->writer, name, h->nr_cells, h->nr_lines, s->components,
                                    features.words[0], message, sizeof message);
    if (rc == JPEG_WRITER_CANNOT_OPEN)
        return kss_error::cannot_open_file(name);
    if (rc != JPEG_WRITER_OK)
        return library_error(message);
    s->row.resize(size_t(h->nr_cells) * size_t(s->components));
    const int type = header->rasterinfo.CellType;
    if (celltypesize(type) > 1 || type == CellType_Signed8BitInteger) {
        s->cell_type = type;
        s->cell_size = celltypesize(type);
        s->bytes.resize(size_t(h->nr_cells));
    }
    h->translator_data = s.release();
    return 0;
}

int write_line(RasterHandle *h, void **buffers) {
    auto *s = static_cast<WriterState *>(h->translator_data);
    if (s == nullptr || s->writer == nullptr)
        return kss_error::raster_error(
            "JPG translator encountered an error writing scanlines - data pointer is invalid");
    const int32_t cells = h->nr_cells;
    const RasterLineSeg whole{nullptr, 0, cells - 1};
    auto band_bytes = [&](int b) {
        if (s->cell_type == CellType_Unsigned8BitInteger)
            return static_cast<const unsigned char *>(buffers[b]);
        convtype(&whole, buffers[b], s->cell_type, s->bytes.data(), CellType_Unsigned8BitInteger);
        return static_cast<const unsigned char *>(s->bytes.data());
    };
    if (s->components == 3) {
        for (int b = 0; b < 3; ++b) {
            const unsigned char *band = band_bytes(b);
            for (int32_t c = 0; c < cells; ++c)
                s->row[size_t(c) * 3 + size_t(b)] = band[c];
        }
    } else {
        std::memcpy(s->row.data(), band_bytes(0), size_t(cells));
    }
    char message[256] = "";
    if (jpeg_writer_line(&s->writer, s->row.data(), message, sizeof message) != JPEG_WRITER_OK)
        return library_error(message);
    return 0;
}

// One line a call; a caller handing several gets them written one after another.
int write_lines(RasterHandle *h, void **buffers, int32_t count) {
    auto *s = static_cast<WriterState *>(h->translator_data);
    if (s == nullptr || count == 1)
        return write_line(h, buffers);
    const size_t line_bytes = size_t(h->nr_cells) * size_t(s->cell_size);
    s->lines.resize(size_t(h->nr_bands));
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t b = 0; b < h->nr_bands; ++b)
            s->lines[size_t(b)] = static_cast<unsigned char *>(buffers[b]) + size_t(i) * line_bytes;
        if (int rc = write_line(h, s->lines.data()))
            return rc;
    }
    return 0;
}

int close_writer(RasterHandle *h) {
    std::unique_ptr<WriterState> s(static_cast<WriterState *>(h->translator_data));
    h->translator_data = nullptr;
    if (s == nullptr)
        return kss_error::cannot_close_file(h->file_name ? h->file_name : "");
    if (s->writer == nullptr)
        return 0; // failed earlier: the file is gone and the failure was reported
    char message[256] = "";
    const int rc = jpeg_writer_close(&s->writer, message, sizeof message);
    if (rc == JPEG_WRITER_CANNOT_CLOSE)
        return kss_error::cannot_close_file(s->name.c_str());
    if (rc != JPEG_WRITER_OK)
        return kss_error::raster_error(message);
    return 0;
}

// The translator's entry points: it refuses reading, and its options dialog sets the quality.
struct JpgTranslator : raster_translators::Translator<JpgTranslator> {
    static constexpr raster_translators::SaveAsMode kSaveAsModes[] = {
        {1, "RGB"}, {4, "GreyScale"}, {0, nullptr}};
    static constexpr int32_t kSaveAsCellTypes = 2;
    static int get_info(RasterTranslator *t) {
        raster_translators::describe(t, kDescription, ".jpg", "6a", TRANSLATOR_WRITE);
        fill_feature_query(&t->feature_query);
        return 0;
    }
    static int get_dataset_header(DatasetHeader *, const char *) {
        return kss_error::raster_filetype_unknown();
    }
    static int open_dataset_read(RasterHandle *, DatasetHeader *) {
        return kss_error::raster_error("JPEG translator does not support read operation");
    }
    static int read_lines(RasterHandle *, void **, int32_t, int32_t) {
        return kss_error::raster_error("JPEG translator does not support read operation");
    }
    static int read_point(RasterHandle *, void **, int32_t, int32_t) {
        return kss_error::cannot_seek_file("Seek function not supported by JPEG translator");
    }
    static int seek(RasterHandle *h, void **, int32_t, int64_t) {
        return kss_error::cannot_seek_file(h && h->file_name ? h->file_name : "");
    }
    static constexpr auto open_dataset_write = open_write;
    static constexpr auto write_lines = ::write_lines;
    static constexpr auto close_dataset = close_writer;
    static int open_save_options_gui(raster_feature_set *features, const char *) {
        if (features != nullptr)
            JpgOpenOptionsGui(&features->words[0]);
        return 0;
    }
};

} // namespace

KESTRUM_RASTER_TRANSLATOR(JpgTranslator, GetInfo, FreeInfo, GetDatasetHeader, OpenDatasetRead,
                          ReadLines, ReadPoint, Seek, OpenDatasetWrite, WriteLines, CloseDataset,
                          OpenSaveGuiInternal, OpenSaveOptionsGui)
