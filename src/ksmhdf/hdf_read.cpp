// Lines of a product's bands on the grid of its finest band: a coarse band's cells are read at
// their own resolution and repeated.

#include "hdf_internal.h"

#include "kestrum/records/rasterinfo.h"

#include <cmath>
#include <cstring>

namespace ksmhdf {

namespace {

// Source cell of output cell c (absolute) of a band read with ratio r.
inline int64_t source_cell(int64_t c, double r) {
    return static_cast<int64_t>(static_cast<double>(c) / r);
}

} // namespace

int read_band_cells(const hdfinfo *info, int32_t band, int32_t line, double x_ratio, double y_ratio,
                    int32_t first_cell, int32_t cells, int32_t out_type, void *out,
                    std::vector<unsigned char> *scratch) {
    const bandinfo *b = info->bands[band];
    const int out_size = celltypesize(out_type);
    std::memset(out, 0, static_cast<size_t>(cells) * static_cast<size_t>(out_size));
    if (cells < 1 || x_ratio <= 0 || y_ratio <= 0)
        return 0;
    const int32_t width = b->dim_sizes[b->x_dim], height = b->dim_sizes[b->y_dim];
    const int64_t src_line = source_cell(line, y_ratio);
    const int64_t src_first = source_cell(first_cell, x_ratio);
    if (src_line >= height || src_first >= width || src_line < 0 || src_first < 0)
        return 0;
    const int64_t src_last =
        std::min<int64_t>(source_cell(int64_t{first_cell} + cells - 1, x_ratio), width - 1);
    const int64_t edge = src_last - src_first + 1;
    // Output cells past the band's extent on the grid stay 0.
    const int64_t extent = static_cast<int64_t>(static_cast<double>(width) * x_ratio);
    scratch->resize(static_cast<size_t>(edge) * static_cast<size_t>(b->cell_size) + 8);
    {
        std::lock_guard lock(hdf_lock());
        int32 start[H4_MAX_VAR_DIMS] = {}, stride[H4_MAX_VAR_DIMS] = {},
              count[H4_MAX_VAR_DIMS] = {};
        for (int d = 0; d < b->rank; ++d) {
            start[d] = b->plane_index[d];
            stride[d] = 1;
            count[d] = 1;
        }
        start[b->y_dim] = static_cast<int32>(src_line);
        start[b->x_dim] = static_cast<int32>(src_first);
        count[b->x_dim] = static_cast<int32>(edge);
        if (SDreaddata(b->sds_id, start, stride, count, scratch->data()) == FAIL)
            return -1;
    }
    const unsigned char *raw = scratch->data();
    if (x_ratio == 1.0 && !b->bit_field && b->scale == 1.0 && b->offset == 0.0 &&
        b->cell_type == out_type) {
        const int64_t n = std::min<int64_t>(cells, edge);
        std::memcpy(out, raw, static_cast<size_t>(n) * static_cast<size_t>(out_size));
        return 0;
    }
    for (int32_t i = 0; i < cells; ++i) {
        const int64_t c = int64_t{first_cell} + i;
        if (c >= extent)
            break;
        const int64_t k = source_cell(c, x_ratio) - src_first;
        if (k >= edge)
            break;
        const double v = ksm_hdf_calculate_output_scanline_cell_value(info, band, raw, b->cell_type,
                                                                      static_cast<int32_t>(k));
        ksm_hdf_set_output_scanline_cell_value(out, out_type, i, v);
    }
    return 0;
}

int read_raster_cells(const hdfinfo *info, int32_t band, int32_t line, int32_t first_cell,
                      int32_t cells, void *out, std::vector<unsigned char> *scratch) {
    const bandinfo *b = info->bands[band];
    const int size = b->cell_size;
    const int components = info->single_component ? 1 : 3;
    if (cells < 1)
        return 0;
    const int32_t width = b->dim_sizes[0], height = b->dim_sizes[1];
    if (line < 0 || line >= height || first_cell < 0 || first_cell >= width) {
        std::memset(out, 0, static_cast<size_t>(cells) * static_cast<size_t>(size));
        return 0;
    }
    const int32_t n = std::min(cells, width - first_cell);
    // A pixel of an image of more than three components is still read as three (its band list
    // holds three); the read asks for the components the image has.
    int32 ncomp = components;
    {
        std::lock_guard lock(hdf_lock());
        char name[H4_MAX_GR_NAME + 1] = "";
        int32 nt = 0, interlace = 0, dims[2] = {}, attrs = 0;
        if (GRgetiminfo(info->raster_id, name, &ncomp, &nt, &interlace, dims, &attrs) == FAIL ||
            ncomp < 1)
            return -1;
        scratch->resize(static_cast<size_t>(n) * static_cast<size_t>(ncomp) *
                        static_cast<size_t>(size));
        int32 start[2] = {first_cell, line}, stride[2] = {1, 1}, edge[2] = {n, 1};
        if (GRreadimage(info->raster_id, start, stride, edge, scratch->data()) == FAIL)
            return -1;
    }
    auto *o = static_cast<unsigned char *>(out);
    std::memset(o, 0, static_cast<size_t>(cells) * static_cast<size_t>(size));
    const int component = info->single_component ? 0 : b->band_number;
    if (component >= ncomp)
        return 0;
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(o + static_cast<size_t>(i) * size,
                    scratch->data() + (static_cast<size_t>(i) * ncomp + component) * size,
                    static_cast<size_t>(size));
    return 0;
}

} // namespace ksmhdf
