// Reading through GDAL: lines at full resolution, or a window of the real file resampled to the
// grid of a coarser header in blocks of about a mebibyte, with the colour models the plug-in
// converts itself (YCbCr to RGB, palette indices to their colours).

#include "gdal_translator.h"

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gdal_priv.h>
#include <memory>

namespace gdal_translator {

namespace {

// Reads of different datasets through this plug-in never overlap.
ksm_mutex g_lock{};

// Holds g_lock for as long as the object lives, so each early return of a method that declares one
// also releases the lock.
class Locked {
  public:
    Locked() { ksm_mutex_begin(&g_lock); }
    ~Locked() { ksm_mutex_end(&g_lock); }
    // A copy would end the mutex a second time when it is destroyed.
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

constexpr int32_t kBlockBytes = 1048576;

// Gives back the state the open methods put in translator_data as an untyped pointer; null stays
// null, which read_lines tests.
CKSMGDALDataset *state_of(RasterHandle *h) {
    return static_cast<CKSMGDALDataset *>(h->translator_data);
}

int gdal_failure() {
    return kss_error::raster_error(last_gdal_error().c_str());
}

// Opens the handle's file into a new state with its colour model; null with the error recorded.
std::unique_ptr<CKSMGDALDataset> open_state(RasterHandle *h, int *rc) {
    // The unique pointer owns the state until an open method releases it into the handle, so a
    // failed open leaves translator_data untouched.
    auto s = std::make_unique<CKSMGDALDataset>();
    s->dataset = open_dataset(h->file_name ? h->file_name : "");
    if (s->dataset == nullptr) {
        *rc = gdal_failure();
        return nullptr;
    }
    s->resample = resampling_driver(s->dataset) ? 1 : 0;
    s->turned = south_up(s->dataset) ? 1 : 0;
    examine_colour_model(s.get());
    // GDAL converts the file's cells into the type the header gives them, whose size the lines'
    // buffers have: a band of complex or 64-bit cells would otherwise be delivered whole into
    // buffers of bytes.
    GDALRasterBand *first =
        s->dataset->GetRasterCount() > 0 ? s->dataset->GetRasterBand(1) : nullptr;
    s->read_type = first ? gdal_type(cell_type_of(first->GetRasterDataType())) : GDT_Byte;
    // The sizes must match exactly: RasterIO packs cells by read_type, while the copies out of the
    // buffer step by cellsizeof. A file without bands fails here too, whatever read_type was set
    // to.
    if (first == nullptr || GDALGetDataTypeSizeBytes(s->read_type) != h->cellsizeof) {
        *rc = kss_error::raster_error("The file's cells are not of the dataset's cell size.");
        return nullptr;
    }
    *rc = 0;
    return s;
}

// The band map of a read: band 1 alone for a palette image, else the selected bands.
std::vector<int> band_map(const CKSMGDALDataset *s, const RasterHandle *h) {
    std::vector<int> map;
    // The header announces three bands for a palette image, but the file holds one, so the
    // selected band numbers can't be passed to GDAL.
    if (s->palette) {
        map.push_back(1);
        return map;
    }
    // Selected bands count from 0, GDAL's from 1. The order of the map is the order of the bands
    // in the buffer.
    for (int32_t k = 0; k < h->nr_bands; ++k)
        map.push_back(raster_translators::selected_band(h, k) + 1);
    return map;
}

unsigned char clamp_byte(double v) {
    // Written as a negated test so that NaN gives 0 as well; converting NaN to an integer type is
    // undefined.
    if (!(v > 0))
        return 0;
    return v > 255 ? 255 : static_cast<unsigned char>(v);
}

// The colour conversion of one delivered line (w cells) of every selected band.
int convert_line(CKSMGDALDataset *s, RasterHandle *h, unsigned char **lines, int32_t w) {
    const int32_t size = h->cellsizeof;
    // The conversion needs all three components side by side, so it runs only when the first three
    // selected bands are the file's first three, in order, in one-byte cells. Any other selection
    // is delivered as stored.
    if (s->ycbcr) {
        // Y, Cb and Cr of the first three bands become red, green and blue (BT.601 studio range,
        // fractions cut off).
        if (h->nr_bands < 3 || size != 1 || raster_translators::selected_band(h, 0) != 0 ||
            raster_translators::selected_band(h, 1) != 1 ||
            raster_translators::selected_band(h, 2) != 2)
            return 0;
        for (int32_t c = 0; c < w; ++c) {
            // All three components are read before a result is stored, since the results overwrite
            // them in the same buffers. With Cb and Cr at 128, Y 16 gives 0 in each band; Y 235
            // gives 254.916, so red is 254, while green and blue, with 0.5 added, reach 255.
            const double y = 1.164 * (double(lines[0][c]) - 16);
            const double cb = double(lines[1][c]) - 128, cr = double(lines[2][c]) - 128;
            lines[0][c] = clamp_byte(y + 1.596 * cr);
            lines[1][c] = clamp_byte(y - 0.813 * cr - 0.392 * cb + 0.5);
            lines[2][c] = clamp_byte(y + 2.017 * cb + 0.5);
        }
        return 0;
    }
    if (s->palette && !s->cmyk) {
        GDALColorTable *table = s->dataset->GetRasterBand(1)->GetColorTable();
        if (table == nullptr)
            return kss_error::raster_error("No color table for paletted indexed image");
        if (size != 1 && size != 2)
            return 0;
        // Every selected buffer holds the index; each takes its band's component.
        std::vector<uint32_t> index(size_t(w > 0 ? w : 0));
        // The indices are copied first because lines[0] is itself one of the buffers the loop
        // below overwrites with colours.
        for (int32_t c = 0; c < w; ++c)
            index[size_t(c)] = raster_translators::narrow_cell(lines[0], c, size);
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int32_t band = raster_translators::selected_band(h, k);
            if (band < 0 || band > 2)
                continue;
            for (int32_t c = 0; c < w; ++c) {
                // Starts at zero, so an index the table has no entry for comes out black.
                GDALColorEntry e{0, 0, 0, 0};
                table->GetColorEntryAsRGB(int(index[size_t(c)]), &e);
                raster_translators::put_narrow_cell(lines[k], c, size,
                                                    uint32_t(band == 0   ? e.c1
                                                             : band == 1 ? e.c2
                                                                         : e.c3));
            }
        }
    }
    return 0;
}

// Reverses the order of the lines of each band of a buffer read band after band.
void reverse_lines(unsigned char *buffer, size_t bands, size_t lines, size_t line_bytes) {
    // The outer and inner ends move towards each other and a middle line stays put: of 5 lines, 0
    // swaps with 4 and 1 with 3. With no lines the test fails at once and j is never decremented
    // below 0.
    for (size_t b = 0; b < bands; ++b) {
        unsigned char *band = buffer + b * lines * line_bytes;
        for (size_t i = 0, j = lines; i + 1 < j; ++i, --j)
            std::swap_ranges(band + i * line_bytes, band + (i + 1) * line_bytes,
                             band + (j - 1) * line_bytes);
    }
}

// Reads the block of output lines that holds `index` (an output line of the window).
int read_block(CKSMGDALDataset *s, const RasterHandle *h, int32_t index) {
    const int32_t start = index / s->lines_per_block * s->lines_per_block;
    const int32_t count = std::min(s->lines_per_block, s->output_height - start);
    const double scale = s->vertical_scale;
    int32_t source_first = s->window_first_line + int32_t(std::trunc(start * scale + 0.5));
    int32_t source_lines = int32_t(std::trunc(count * scale + 0.5));
    const int32_t file_lines = s->dataset->GetRasterYSize();
    // Rounding can reach past the file's end. The first line is limited before the count, which
    // leaves at least one line after it and keeps the bounds of the second clamp in order.
    source_first = std::clamp(source_first, 0, std::max(0, file_lines - 1));
    source_lines = std::clamp(source_lines, 1, file_lines - source_first);
    if (s->turned)
        source_first = file_lines - source_first - source_lines;
    const std::vector<int> map = band_map(s, h);
    QuietErrors quiet;
    CPLErrorReset();
    // RasterIO does the resampling, by nearest neighbour as no other method is passed. The zero
    // spacings pack the result without gaps, band after band.
    if (s->dataset->RasterIO(GF_Read, s->window_first_cell, source_first, s->window_width,
                             source_lines, s->buffer.data(), s->output_width, count, s->read_type,
                             int(map.size()), const_cast<int *>(map.data()), 0, 0, 0,
                             nullptr) != CE_None)
        return gdal_failure();
    if (s->turned)
        reverse_lines(s->buffer.data(), map.size(), size_t(count),
                      size_t(s->output_width) * size_t(h->cellsizeof));
    // block_lines is the count really read, shorter for the last block, and read_resampled uses it
    // as the distance between bands.
    s->block_first = start;
    s->block_lines = count;
    return 0;
}

// Serves lines from the block held in the state and reads another only when a line falls outside
// it, so reading in order costs one RasterIO per block.
int read_resampled(CKSMGDALDataset *s, RasterHandle *h, void **buffers, int32_t first_line,
                   int32_t count) {
    const int32_t w = s->output_width;
    const size_t line_bytes = size_t(w) * size_t(h->cellsizeof);
    std::vector<unsigned char *> &lines = s->lines;
    lines.resize(size_t(h->nr_bands));
    for (int32_t i = 0; i < count; ++i) {
        // Line numbers count in the coarser header's grid; the block counts from the first line of
        // the handle's window.
        const int32_t index = first_line + i - h->first_line_nr;
        if (index < 0 || index >= s->output_height)
            return kss_error::lines_outside_dataset();
        // A negative block_first means that no block has been read yet.
        if (s->block_first < 0 || index < s->block_first ||
            index >= s->block_first + s->block_lines)
            if (int rc = read_block(s, h, index))
                return rc;
        const int32_t at = index - s->block_first;
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            // A palette block holds one band, whose indices go to every selected buffer for
            // convert_line to replace.
            const int32_t block_band = s->palette ? 0 : k;
            lines[size_t(k)] = static_cast<unsigned char *>(buffers[k]) + size_t(i) * line_bytes;
            std::memcpy(lines[size_t(k)],
                        s->buffer.data() +
                            (size_t(s->block_lines) * size_t(block_band) + size_t(at)) * line_bytes,
                        line_bytes);
        }
        // Converts the caller's copy, so the block keeps the file's values and can serve the same
        // line again.
        if (int rc = convert_line(s, h, lines.data(), w))
            return rc;
        s->line_index = at + 1;
    }
    return 0;
}

// Reads the whole request with one RasterIO at full resolution, then copies it out line by line.
int read_plain(CKSMGDALDataset *s, RasterHandle *h, void **buffers, int32_t first_line,
               int32_t count) {
    const std::vector<int> map = band_map(s, h);
    const size_t line_bytes = size_t(h->nr_cells) * size_t(h->cellsizeof);
    const size_t want = line_bytes * map.size() * size_t(count);
    // Keeps the byte count within an int, which the error call below casts it to.
    if (want > size_t(INT32_MAX))
        return kss_error::cannot_allocate(INT32_MAX);
    if (s->buffer.size() < want) {
        try {
            s->buffer.resize(want);
        } catch (const std::bad_alloc &) {
            return kss_error::cannot_allocate(int(want));
        }
    }
    // Delivered line L of a south-up file is its line (lines - 1 - L).
    const int32_t file_first =
        s->turned ? s->dataset->GetRasterYSize() - first_line - count : first_line;
    {
        QuietErrors quiet;
        // Clears earlier errors so that the message reported on failure belongs to this read.
        CPLErrorReset();
        if (s->dataset->RasterIO(GF_Read, h->first_cell_nr, file_first, h->nr_cells, count,
                                 s->buffer.data(), h->nr_cells, count, s->read_type,
                                 int(map.size()), const_cast<int *>(map.data()), 0, 0, 0,
                                 nullptr) != CE_None)
            return gdal_failure();
    }
    std::vector<unsigned char *> lines(size_t(h->nr_bands));
    for (int32_t i = 0; i < count; ++i) {
        const size_t row = size_t(s->turned ? count - 1 - i : i);
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const size_t block_band = s->palette ? 0 : size_t(k);
            lines[size_t(k)] = static_cast<unsigned char *>(buffers[k]) + size_t(i) * line_bytes;
            std::memcpy(lines[size_t(k)],
                        s->buffer.data() + (block_band * size_t(count) + row) * line_bytes,
                        line_bytes);
        }
        if (int rc = convert_line(s, h, lines.data(), h->nr_cells))
            return rc;
    }
    return 0;
}

} // namespace

int GdalTranslator::open_dataset_read(RasterHandle *h, DatasetHeader *) {
    Locked lock;
    int rc = 0;
    auto s = open_state(h, &rc);
    if (s == nullptr)
        return rc;
    h->translator_data = s.release();
    return 0;
}

int GdalTranslator::open_dataset_read_resample(RasterHandle *h, DatasetHeader *real,
                                               DatasetHeader *view) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, w = 0, lines = 0;
    if (int rc = TranslatorCalculateVirtualArea(h, real, view, &x0, &y0, &x1, &y1, &w, &lines))
        return rc;
    int rc = 0;
    auto s = open_state(h, &rc);
    if (s == nullptr)
        return rc;
    const int32_t cells = s->dataset->GetRasterXSize(), rows = s->dataset->GetRasterYSize();
    // x1 and y1 are inclusive, hence the limit of one less than the size here and the 1 added to
    // the window's width and height below.
    x1 = std::min(x1, cells - 1);
    y1 = std::min(y1, rows - 1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    w = std::min(w, cells);
    lines = std::min(lines, rows);
    if (w <= 0 || lines <= 0 || x0 > x1 || y0 > y1)
        return kss_error::raster_error("The resampled window lies outside the dataset.");
    s->window_first_cell = x0;
    s->window_first_line = y0;
    s->output_width = w;
    s->output_height = lines;
    s->window_width = std::abs(x1 - x0) + 1;
    s->window_height = std::abs(y1 - y0) + 1;
    s->resample = 1;
    // Source lines per output line: a window of 1500 lines delivered as 600 gives 2.5. The
    // horizontal ratio isn't stored, as RasterIO derives it from the two widths.
    s->vertical_scale = double(s->window_height) / lines;
    s->subsample = lines < s->window_height ? 1 : 0;
    // Bytes of one output line over all bands in the buffer, computed in 64 bits so the range test
    // below sees the true product.
    const int64_t line_bytes = int64_t(h->cellsizeof) * (s->palette ? 1 : h->nr_bands) * w;
    if (line_bytes <= 0 || line_bytes > INT32_MAX)
        return kss_error::raster_error("Could not allocate data buffer for CKSMGDALDataset class.");
    s->bytes_per_line = int32_t(line_bytes);
    // The block size is a target, not a limit, as lines are rounded up to a multiple of 64: 3000
    // bytes per line give 349, then 384. A line longer than a mebibyte gives 0, which the maximum
    // below raises to 1.
    int32_t per_block = int32_t(kBlockBytes / line_bytes);
    per_block = (per_block + 63) / 64 * 64;
    s->lines_per_block = std::max(1, std::min(per_block, lines));
    CKSMGDALDataset *state = s.release();
    h->translator_data = state;
    try {
        state->buffer.resize(size_t(state->lines_per_block) * size_t(line_bytes));
    } catch (const std::bad_alloc &) {
        return kss_error::raster_error("Could not allocate data buffer for CKSMGDALDataset class.");
    }
    return 0;
}

int GdalTranslator::read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    // Held through conversion too, because the buffer, current block and line pointers in the
    // state change during a read.
    Locked lock;
    CKSMGDALDataset *s = state_of(h);
    if (s == nullptr)
        return kss_error::raster_error("NULL pointer in dataset structure.");
    if (s->dataset == nullptr)
        return kss_error::raster_error("NULL pointer to GDAL handle in dataset structure.");
    // open_state also sets resample for a driver that can resample, so the flag alone doesn't
    // prove a window was set up; a positive lines_per_block does.
    if (s->resample && s->lines_per_block > 0)
        return read_resampled(s, h, buffers, first_line, count);
    return read_plain(s, h, buffers, first_line, count);
}

} // namespace gdal_translator
