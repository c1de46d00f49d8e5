// The JPEG reader translator (read only): baseline JPEG files as datasets, decoded in bands of 16
// lines over a window of whole 16-cell blocks, the requested cells served from the band held.

#include "ijl_adapter.h"

#include "raster_translators/translator_base.h"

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

using raster_translators::set_text;

// Serves single bands of cells from a JPEG file whose decoder yields all channels interleaved.
// build_header describes the file as a dataset; open_read fixes a decode window from the handle's
// cells and leaves a ReaderState in translator_data, which read_lines uses and close_dataset
// frees. read_lines keeps one decoded band of lines in that state and calls ijl_decode only when a
// line falls outside it. A file that cannot be opened still yields a handle, and its error comes
// out at the first read.
constexpr const char *kDescription = "JPEG ";
// Serves both as the number of lines decoded at a time and as the block width to which the window
// is rounded.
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
    // kBand lines of window_width cells, each cell holding its channels side by side; its contents
    // count only while top is not -1.
    std::vector<unsigned char> block;
    // The decoder may be null here, after a failed opening or a failed decode that closed it;
    // ijl_close accepts that.
    ~ReaderState() { ijl_close(&decoder); }
};

// The band number counts from 0 and must be below channels, as the name tables are indexed
// unchecked. Three channels are named red first although they are decoded blue first; read_lines
// turns the order round. Two channels give "Band #1" and "Band #2".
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

// An unreadable file and an empty image both give the unknown-filetype error, while a progressive
// file gets an error of its own. The header is left untouched until these checks have passed.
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
    raster_translators::start_translated_header(h, file);
    raster_translators::set_space(&h->coordspace, "RAW", "RAW", "natural", CoordSys_RAW);
    RasterInfo &r = h->rasterinfo;
    r.cellinfo.Xdimension = r.cellinfo.Ydimension = 1.0;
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

// Returns 0 even when the file cannot be read, keeping the error in the state for read_lines. Only
// a block that is too large fails here, and then the unique_ptr frees the state.
int open_read(RasterHandle *h) {
    auto s = std::make_unique<ReaderState>();
    s->file = h->file_name ? h->file_name : "";
    ijl_params p{};
    char message[256] = "";
    if (ijl_read_params(s->file.c_str(), &p, message, sizeof message) != IJL_OK || p.channels < 1) {
        s->open_error = KSS_ERR_RASTER_ERROR;
        // The message stays empty when the file cannot be opened, because the adapter writes none
        // for IJL_CANNOT_OPEN; hence the fallback text.
        s->open_message = *message ? message : "Could not read the JPEG file's parameters";
    } else {
        s->channels = p.channels;
        s->image_width = p.width;
        s->image_height = p.height;
        s->colour = p.channels == 3 ? IJL_BGR : p.channels == 1 ? IJL_GREY : IJL_OTHER;
    }
    // The decode window: whole 16-cell blocks over the requested cells.
    const int first = h->first_cell_nr > 0 ? h->first_cell_nr : 0;
    // For 20 cells from cell 37 the window starts at 32, the span is 20 + 5 = 25, and the width
    // rounds up to 32, so cells 32 to 63 are decoded.
    s->window_left = first / kBand * kBand;
    const int64_t span = int64_t{h->nr_cells > 0 ? h->nr_cells : 0} + (first - s->window_left);
    s->window_width = int((span + kBand - 1) / kBand * kBand);
    if (s->open_error == 0 && ijl_open(&s->decoder, s->file.c_str(), s->colour, s->window_left,
                                       s->window_width, message, sizeof message) != IJL_OK) {
        s->open_error = KSS_ERR_RASTER_ERROR;
        s->open_message = *message ? message : "Could not open the JPEG file";
    }
    // Worked out in 64 bits so that a wide window is refused instead of wrapping. After a failed
    // opening channels may be 0 and is counted as 1.
    const int64_t bytes = int64_t{s->channels > 0 ? s->channels : 1} * s->window_width * kBand;
    if (bytes > INT32_MAX)
        return kss_error::cannot_allocate(INT32_MAX);
    s->block.assign(size_t(bytes), 0);
    // The handle owns the state from here until close_dataset takes it back.
    h->translator_data = s.release();
    return 0;
}

int read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    auto *s = static_cast<ReaderState *>(h->translator_data);
    if (s == nullptr)
        return kss_error::raster_error("No translator data. Could not read lines.");
    if (s->open_error != 0)
        return kss_error::raster_error(s->open_message.c_str());
    // The window was fixed at opening, so a handle whose cells now reach beyond it is refused; the
    // block holds nothing for them. Cells are copied as single bytes, hence the size check.
    if (h->first_cell_nr < s->window_left ||
        int64_t{h->first_cell_nr} + h->nr_cells > int64_t{s->window_left} + s->window_width ||
        h->cellsizeof != 1)
        return kss_error::read_error(s->file.c_str());
    for (int32_t i = 0; i < count; ++i) {
        const int line = first_line + i;
        // Checked before decoding, since ijl_decode would hand back zeros for lines below the
        // image without an error.
        if (line < 0 || line >= s->image_height)
            return kss_error::lines_outside_dataset();
        if (s->top < 0 || line < s->top || line >= s->top + kBand) {
            const int top = line / kBand * kBand;
            char message[256] = "";
            // Cleared before decoding, so that a block left half filled by a failure is not served
            // later as a valid band.
            s->top = -1;
            // A failed decode has closed the decoder; later reads that need a new band repeat the
            // message stored then.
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
            const int band = raster_translators::selected_band(h, k);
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

// The translator's entry points: it refuses writing, points and positioned writes.
struct JpgIjlTranslator : raster_translators::Translator<JpgIjlTranslator> {
    static int get_info(RasterTranslator *t) {
        raster_translators::describe(t, kDescription, ".jpg", ijl_version(), TRANSLATOR_READ);
        return 0;
    }
    // Tests only that the JPEG header can be read; the checks on size and progressive coding are
    // left to build_header.
    static int get_file_attrs(DatasetHeader *header, const char *file) {
        ijl_params p{};
        char message[256] = "";
        if (file == nullptr || ijl_read_params(file, &p, message, sizeof message) != IJL_OK)
            return kss_error::raster_filetype_unknown();
        TranslatorSetCaps(header, 0);
        return 0;
    }
    static constexpr auto get_dataset_header = build_header;
    static int open_dataset_read(RasterHandle *h, DatasetHeader *) { return open_read(h); }
    // The leading :: is needed because the plain name would mean this member itself inside its own
    // initializer.
    static constexpr auto read_lines = ::read_lines;
    static int close_dataset(RasterHandle *h) {
        std::unique_ptr<ReaderState> s(static_cast<ReaderState *>(h->translator_data));
        // Cleared so that a second close finds null and returns an error instead of freeing the
        // state twice.
        h->translator_data = nullptr;
        if (s == nullptr)
            return kss_error::cannot_close_file(h->file_name ? h->file_name : "");
        return 0;
    }
    static int open_dataset_write(RasterHandle *, DatasetHeader *) {
        return kss_error::raster_error("Intel JPEG translator does not support write operation");
    }
    static int write_lines(RasterHandle *, void **, int32_t) {
        return kss_error::raster_error("Intel JPEG translator does not support write operation");
    }
    static int read_point(RasterHandle *, void **, int32_t, int32_t) {
        return kss_error::cannot_seek_file("Seek function not supported by JPEG translator");
    }
    static int seek(RasterHandle *h, void **, int32_t, int64_t) {
        return kss_error::cannot_seek_file(h && h->file_name ? h->file_name : "");
    }
};

} // namespace

KESTRUM_RASTER_TRANSLATOR(JpgIjlTranslator, GetInfo, FreeInfo, GetFileAttrs, GetDatasetHeader,
                          OpenDatasetRead, ReadLines, CloseDataset, OpenDatasetWrite, WriteLines,
                          ReadPoint, Seek)
