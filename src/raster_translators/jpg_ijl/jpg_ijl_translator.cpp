// The JPEG reader translator (read only): baseline JPEG files as datasets, decoded in bands of 16
// lines over a window of whole 16-cell blocks, the requested cells served from the band held.

#include "ijl_adapter.h"

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using raster_translators::guarded;

constexpr const char *kDescription = "JPEG ";
constexpr int kBand = 16;

struct ReaderState {
    ijl_decoder *decoder = nullptr;
    std::string file;
    int open_error = 0; // a failure of the opening, reported at the first read
    std::string open_message;
    int colour = IJL_OTHER;
    int channels = 0;
    int image_width = 0, image_height = 0;
    int window_left = 0, window_width = 0;
    int top = -1; // the first line of the band held; -1 for none
    std::vector<unsigned char> block;
    ~ReaderState() { ijl_close(&decoder); }
};

void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

std::string band_name(int channels, int band) {
    static const char *const kRgb[3] = {"Red", "Green", "Blue"};
    static const char *const kCmyk[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    if (channels == 1)
        return "Greyscale";
    if (channels == 3)
        return kRgb[band];
    if (channels == 4)
        return kCmyk[band];
    return "Band #" + std::to_string(band + 1);
}

int build_header(DatasetHeader *h, const char *file) {
    if (file == nullptr)
        return kss_error::raster_filetype_unknown();
    ijl_params p{};
    char message[256] = "";
    if (ijl_read_params(file, &p, message, sizeof message) != IJL_OK || p.channels < 1 ||
        p.width < 1 || p.height < 1)
        return kss_error::raster_filetype_unknown();
    if (p.progressive)
        return kss_error::raster_error("Progressive JPEG files are not currently supported");
    set_text(&h->SourceDataset, file);
    set_text(&h->DataFile, file);
    CoordSpace &space = h->coordspace;
    set_text(&space.projection, "RAW");
    set_text(&space.datum, "RAW");
    set_text(&space.units, "natural");
    space.coordinate_type = CoordSys_RAW;
    space.rotation = 0;
    space.unit_factor = 1;
    RasterInfo &r = h->rasterinfo;
    r.cellinfo.Xdimension = r.cellinfo.Ydimension = 1.0;
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_Translated;
    ef_algorithm(h->algorithm);
    h->algorithm = nullptr;
    set_text(&h->Version, "1.0");
    r.NrOfBands = p.channels;
    r.NrOfCellsPerLine = p.width;
    r.NrOfLines = p.height;
    r.CellType = CellType_Unsigned8BitInteger;
    r.CellSize = 1;
    h->ByteOrder = byteorder();
    r.bandids = static_cast<BandId *>(malloc_or_die(sizeof(BandId) * size_t(p.channels)));
    for (int b = 0; b < p.channels; ++b)
        r.bandids[b].Value = strsave(band_name(p.channels, b).c_str());
    return 0;
}

int open_read(RasterHandle *h) {
    auto s = std::make_unique<ReaderState>();
    s->file = h->file_name ? h->file_name : "";
    ijl_params p{};
    char message[256] = "";
    if (ijl_read_params(s->file.c_str(), &p, message, sizeof message) != IJL_OK || p.channels < 1) {
        s->open_error = KSS_ERR_RASTER_ERROR;
        s->open_message = *message ? message : "Could not read the JPEG file's parameters";
    } else {
        s->channels = p.channels;
        s->image_width = p.width;
        s->image_height = p.height;
        s->colour = p.channels == 3 ? IJL_BGR : p.channels == 1 ? IJL_GREY : IJL_OTHER;
    }
    // The decode window: whole 16-cell blocks over the requested cells.
    const int first = h->first_cell_nr > 0 ? h->first_cell_nr : 0;
    s->window_left = first / kBand * kBand;
    const int64_t span = int64_t{h->nr_cells > 0 ? h->nr_cells : 0} + (first - s->window_left);
    s->window_width = int((span + kBand - 1) / kBand * kBand);
    if (s->open_error == 0 && ijl_open(&s->decoder, s->file.c_str(), s->colour, s->window_left,
                                       s->window_width, message, sizeof message) != IJL_OK) {
        s->open_error = KSS_ERR_RASTER_ERROR;
        s->open_message = *message ? message : "Could not open the JPEG file";
    }
    const int64_t bytes = int64_t{s->channels > 0 ? s->channels : 1} * s->window_width * kBand;
    if (bytes > INT32_MAX)
        return kss_error::cannot_allocate(INT32_MAX);
    s->block.assign(size_t(bytes), 0);
    h->translator_data = s.release();
    return 0;
}

int read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    auto *s = static_cast<ReaderState *>(h->translator_data);
    if (s == nullptr)
        return kss_error::raster_error("No translator data. Could not read lines.");
    if (s->open_error != 0)
        return kss_error::raster_error(s->open_message.c_str());
    if (h->first_cell_nr < s->window_left ||
        int64_t{h->first_cell_nr} + h->nr_cells > int64_t{s->window_left} + s->window_width ||
        h->cellsizeof != 1)
        return kss_error::read_error(s->file.c_str());
    for (int32_t i = 0; i < count; ++i) {
        const int line = first_line + i;
        if (line < 0 || line >= s->image_height)
            return kss_error::lines_outside_dataset();
        if (s->top < 0 || line < s->top || line >= s->top + kBand) {
            const int top = line / kBand * kBand;
            char message[256] = "";
            s->top = -1;
            if (s->decoder == nullptr)
                return kss_error::raster_error(s->open_message.c_str());
            if (ijl_decode(&s->decoder, top, kBand, s->window_left, s->window_width,
                           s->block.data(), message, sizeof message) != IJL_OK) {
                s->open_message = message;
                return kss_error::raster_error(message);
            }
            s->top = top;
        }
        const size_t row = size_t(line - s->top) * size_t(s->window_width) * size_t(s->channels);
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int band = h->band_mode == 1 ? h->band_index[k] : h->band_index[0] + k;
            if (band < 0 || band >= s->channels)
                return kss_error::invalid_band_number();
            auto *out = static_cast<unsigned char *>(buffers[k]) + size_t(i) * size_t(h->nr_cells);
            // Colour comes decoded blue, green, red; other kinds in the file's order.
            const size_t byte = size_t(s->colour == IJL_BGR ? 2 - band : band);
            for (int32_t c = 0; c < h->nr_cells; ++c)
                out[c] =
                    s->block[row +
                             size_t(h->first_cell_nr - s->window_left + c) * size_t(s->channels) +
                             byte];
        }
    }
    return 0;
}

} // namespace

extern "C" {

int TranslatorGetInfo(RasterTranslator *t) {
    return guarded("TranslatorGetInfo", [&] {
        set_text(&t->description, kDescription);
        set_text(&t->extensions, ".jpg");
        set_text(&t->version, ijl_version());
        t->mode = TRANSLATOR_READ;
        return 0;
    });
}

int TranslatorFreeInfo(void) {
    return 0;
}

int TranslatorGetFileAttrs(DatasetHeader *header, const char *file) {
    return guarded("TranslatorGetFileAttrs", [&] {
        ijl_params p{};
        char message[256] = "";
        if (file == nullptr || ijl_read_params(file, &p, message, sizeof message) != IJL_OK)
            return kss_error::raster_filetype_unknown();
        TranslatorSetCaps(header, 0);
        return 0;
    });
}

int TranslatorGetDatasetHeader(DatasetHeader *h, const char *file) {
    return guarded("TranslatorGetDatasetHeader", [&] { return build_header(h, file); });
}

int TranslatorOpenDatasetRead(RasterHandle *h, DatasetHeader *) {
    return guarded("TranslatorOpenDatasetRead", [&] { return open_read(h); });
}

int TranslatorReadLines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    return guarded("TranslatorReadLines",
                   [&] { return read_lines(h, buffers, first_line, count); });
}

int TranslatorCloseDataset(RasterHandle *h) {
    return guarded("TranslatorCloseDataset", [&] {
        std::unique_ptr<ReaderState> s(static_cast<ReaderState *>(h->translator_data));
        h->translator_data = nullptr;
        if (s == nullptr)
            return kss_error::cannot_close_file(h->file_name ? h->file_name : "");
        return 0;
    });
}

int TranslatorOpenDatasetWrite(RasterHandle *, DatasetHeader *) {
    return kss_error::raster_error("Intel JPEG translator does not support write operation");
}

int TranslatorWriteLines(RasterHandle *, void **, int32_t) {
    return kss_error::raster_error("Intel JPEG translator does not support write operation");
}

int TranslatorReadPoint(RasterHandle *, void **, int32_t, int32_t) {
    return kss_error::cannot_seek_file("Seek function not supported by JPEG translator");
}

int TranslatorSeek(RasterHandle *h, void **, int32_t, int64_t) {
    return kss_error::cannot_seek_file(h && h->file_name ? h->file_name : "");
}

} // extern "C"
