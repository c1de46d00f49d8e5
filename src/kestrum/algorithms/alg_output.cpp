// Opening an algorithm for output into a file, as values or as 24-bit colour.

#include "kestrum/algorithms/alg_output.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/engine/output_header.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void store_byte(unsigned char value, void *line, int32_t index, int32_t cell_type) {
    convtype1(&value, CellType_Unsigned8BitInteger,
              static_cast<unsigned char *>(line) +
                  static_cast<size_t>(index) * static_cast<size_t>(celltypesize(cell_type)),
              cell_type);
}

} // namespace

extern "C" {

void alg_set_output(Algorithm *a, const char *file, int32_t width, int32_t height,
                    int32_t cell_type, double null_value, double dpi_across, double dpi_down,
                    int delete_transforms) {
    safe_free(a->OutputFile);
    a->OutputFile = file ? strsave(file) : nullptr;
    a->OutputWidth = width;
    a->OutputHeight = height;
    a->OutputType = cell_type;
    a->NullValue = null_value;
    a->DotsPerInchAcross = dpi_across;
    a->DotsPerInchDown = dpi_down;
    if (delete_transforms)
        delete_output_transforms_in_alg(a);
}

VDataset *alg_open_for_output(Algorithm *a, int output_mode, int32_t width, int32_t height,
                              double dpi_across, double dpi_down, char **error) {
    if (output_mode == 3) {
        a->Colour24Flag = 0;
        ksm_rethink_alg(a, width, height, dpi_across, dpi_down);
        return vds_open_alg_tods(a, error, nullptr, nullptr);
    }
    a->Colour24Flag = 1;
    a->CalcHistograms = 0;
    setup_color24(a);
    ksm_rethink_alg(a, width, height, dpi_across, dpi_down);
    return vds_open_alg_rgbh(a, error);
}

double alg_output_default_null(int32_t cell_type) {
    double most = 0, least = 0;
    get_celltype_max_min(cell_type, &most, &least);
    const bool is_unsigned = cell_type == CellType_Unsigned8BitInteger ||
                             cell_type == CellType_Unsigned16BitInteger ||
                             cell_type == CellType_Unsigned32BitInteger;
    return is_unsigned ? most : least;
}

int alg_output_fill_nulls(void *line, int32_t cell_type, int32_t cells, const RasterLineSeg *valid,
                          double null_value) {
    const int size = celltypesize(cell_type);
    if (line == nullptr || size <= 0 || cells <= 0)
        return 0;
    unsigned char value[8] = {};
    convtype1(&null_value, CellType_IEEE8ByteReal, value, cell_type);
    auto *cell = static_cast<unsigned char *>(line);
    int filled = 0;
    int32_t next = 0; // the first cell not yet looked at
    auto fill = [&](int32_t to) {
        for (; next < to && next < cells; ++next) {
            memcpy(cell + static_cast<size_t>(next) * static_cast<size_t>(size), value,
                   static_cast<size_t>(size));
            filled = 1;
        }
    };
    for (const RasterLineSeg *s = valid; s != nullptr; s = s->next) {
        fill(s->start_cell);
        if (s->end_cell + 1 > next)
            next = s->end_cell + 1;
    }
    fill(cells);
    return filled;
}

int alg_output_header(VDataset *vds, const Algorithm *a, const AlgOutputRequest *q,
                      DatasetHeader **header, char **error) {
    *header = nullptr;
    *error = nullptr;
    DatasetHeader *h = nullptr;
    if (q->output_mode == 3) {
        if (PE_setup_output_dsh(vds, &h, error) == 0)
            return 0;
    } else {
        if (!PE_setup_picture_dsh(a, q->output_file, q->output_mode == 1 ? 3 : 1, q->cell_type,
                                  q->cell_width, q->cell_height, &h)) {
            *error = strsave(KSS_error_text());
            return 0;
        }
        h->ByteOrder = byteorder();
    }
    RasterInfo &r = h->rasterinfo;
    r.cellinfo.Xdimension = q->cell_width;
    r.cellinfo.Ydimension = q->cell_height;
    r.null_value_set = q->null_value_set ? 1 : 0;
    r.NullCellValue = q->null_value_set ? q->null_value : 0;
    if (q->translator) {
        safe_free(h->Name);
        h->Name = strsave(q->output_file);
        ef_raster_feature_set_contents(&r.feature_set);
        cp_raster_feature_set_noalloc(&r.feature_set, q->format_options);
        r.feature_set.words[1] = q->dpi_across;
        r.feature_set.words[2] = q->dpi_down;
        r.feature_set.words[4] = q->output_mode;
        h->DataSetType = DataSetType_Translated;
        r.translator = q->translator;
    }
    *header = h;
    return 1;
}

int alg_output_colour_cube(Algorithm *a, DatasetHeader *header, RasterRGBStats **stats) {
    raster_feature_set &set = header->rasterinfo.feature_set;
    safe_free(set.block);
    set.block = malloc_or_die(RASTER_FEATURE_BLOCK_SIZE);
    std::memset(set.block, 0, RASTER_FEATURE_BLOCK_SIZE);
    static_assert(sizeof(RasterRGBStats) <= RASTER_FEATURE_BLOCK_SIZE);
    *stats = new (set.block) RasterRGBStats{};
    return ksm_raster_get_rgb_histograms(a, *stats);
}

void alg_output_free_colour_cube(RasterRGBStats **stats) {
    if (!*stats)
        return;
    ef_raster_rgb_stats(*stats);
    (*stats)->~RasterRGBStats();
    *stats = nullptr;
}

void alg_output_colour_line(const uint32_t *colours, int32_t width, int mode, int32_t type,
                            const RasterRGBStats *stats, void *const *lines) {
    if (type == CellType_Unsigned8BitInteger && mode == 1) {
        // Bytes, the usual case: the three channels straight into their bands.
        auto *r = static_cast<unsigned char *>(lines[0]);
        auto *g = static_cast<unsigned char *>(lines[1]);
        auto *b = static_cast<unsigned char *>(lines[2]);
        for (int32_t i = 0; i < width; i++) {
            const uint32_t c = colours[i];
            r[i] = static_cast<unsigned char>(c >> 16);
            g[i] = static_cast<unsigned char>(c >> 8);
            b[i] = static_cast<unsigned char>(c);
        }
        return;
    }
    for (int32_t i = 0; i < width; i++) {
        const uint32_t c = colours[i];
        const unsigned red = (c >> 16) & 0xff, green = (c >> 8) & 0xff, blue = c & 0xff;
        if (mode == 1) {
            store_byte(static_cast<unsigned char>(red), lines[0], i, type);
            store_byte(static_cast<unsigned char>(green), lines[1], i, type);
            store_byte(static_cast<unsigned char>(blue), lines[2], i, type);
        } else if (mode == 2) {
            const uint32_t cell =
                stats ? stats->cube[(red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3)] : 0;
            store_byte(static_cast<unsigned char>(cell & 0xff), lines[0], i, type);
        } else {
            store_byte(static_cast<unsigned char>((77 * red + 150 * green + 29 * blue) >> 8),
                       lines[0], i, type);
        }
    }
}

} // extern "C"
