// Lines of a product's bands on the grid of its finest band: a coarse band's cells are read at
// their own resolution and repeated.

#include "hdf_internal.h"

#include "kestrum/engine/raster.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// HDF4's raw-data query (mfdatainfo.h declares it only where its own tools ask for it).
extern "C" intn SDgetdatainfo(int32 sdsid, int32 *chk_coord, uintn start_block, uintn info_count,
                              int32 *offsetarray, int32 *lengtharray);

namespace ksmhdf {

namespace {

// Source cell of output cell c (absolute) of a band read with ratio r.
inline int64_t source_cell(int64_t c, double r) {
    return static_cast<int64_t>(static_cast<double>(c) / r);
}

} // namespace

namespace {

// The cells of a band's line read into raw: src_first on, edge of them.
using Fetch = const unsigned char *(*)(void *context, const bandinfo *b, int64_t src_line,
                                       int64_t src_first, int64_t edge);

int band_cells(const hdfinfo *info, int32_t band, int32_t line, double x_ratio, double y_ratio,
               int32_t first_cell, int32_t cells, int32_t out_type, void *out, Fetch fetch,
               void *context) {
    const bandinfo *b = info->bands[band];
    const int out_size = celltypesize(out_type);
    if (cells < 1)
        return 0;
    const size_t out_bytes = static_cast<size_t>(cells) * static_cast<size_t>(out_size);
    const int32_t width = b->dim_sizes[b->x_dim], height = b->dim_sizes[b->y_dim];
    const int64_t src_line = x_ratio > 0 && y_ratio > 0 ? source_cell(line, y_ratio) : -1;
    const int64_t src_first = x_ratio > 0 && y_ratio > 0 ? source_cell(first_cell, x_ratio) : -1;
    if (src_line >= height || src_first >= width || src_line < 0 || src_first < 0) {
        std::memset(out, 0, out_bytes);
        return 0;
    }
    const int64_t src_last =
        std::min<int64_t>(source_cell(int64_t{first_cell} + cells - 1, x_ratio), width - 1);
    const int64_t edge = src_last - src_first + 1;
    // Output cells past the band's extent on the grid stay 0.
    const int64_t extent = static_cast<int64_t>(static_cast<double>(width) * x_ratio);
    const unsigned char *raw = fetch(context, b, src_line, src_first, edge);
    if (!raw) {
        std::memset(out, 0, out_bytes);
        return -1;
    }
    if (x_ratio == 1.0 && !b->bit_field && b->scale == 1.0 && b->offset == 0.0 &&
        b->cell_type == out_type) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(cells, edge)) * out_size;
        std::memcpy(out, raw, n);
        std::memset(static_cast<unsigned char *>(out) + n, 0, out_bytes - n);
        return 0;
    }
    std::memset(out, 0, out_bytes);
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

// A hyperslab of lines source lines from src_line, cells from src_first, into data.
bool read_slab(const bandinfo *b, int64_t src_line, int64_t lines, int64_t src_first, int64_t edge,
               unsigned char *data) {
    std::lock_guard lock(hdf_lock());
    int32 start[H4_MAX_VAR_DIMS] = {}, stride[H4_MAX_VAR_DIMS] = {}, count[H4_MAX_VAR_DIMS] = {};
    for (int d = 0; d < b->rank; ++d) {
        start[d] = b->plane_index[d];
        stride[d] = 1;
        count[d] = 1;
    }
    start[b->y_dim] = static_cast<int32>(src_line);
    count[b->y_dim] = static_cast<int32>(lines);
    start[b->x_dim] = static_cast<int32>(src_first);
    count[b->x_dim] = static_cast<int32>(edge);
    return SDreaddata(b->sds_id, start, stride, count, data) != FAIL;
}

struct LineContext {
    std::vector<unsigned char> *scratch;
};

const unsigned char *fetch_line(void *context, const bandinfo *b, int64_t src_line,
                                int64_t src_first, int64_t edge) {
    auto *scratch = static_cast<LineContext *>(context)->scratch;
    scratch->resize(static_cast<size_t>(edge) * static_cast<size_t>(b->cell_size) + 8);
    return read_slab(b, src_line, 1, src_first, edge, scratch->data()) ? scratch->data() : nullptr;
}

constexpr int64_t kStripBytes = 1 << 18;

struct StripContext {
    BandStrip *strip;
    int32_t band;
    int data_fd;
};

// Whether HDF4 keeps a band's data set as one plain block in the data file: of the band's
// dimensions, a big-endian number type that SDreaddata only puts into the machine's order, neither
// compressed nor chunked nor external, its cells in exactly one block of their full size. The
// block's place and byte order go into the strip.
bool find_block(const bandinfo *b, BandStrip &s) {
    std::lock_guard lock(hdf_lock());
    char name[H4_MAX_NC_NAME + 1] = "";
    int32 rank = 0, dims[H4_MAX_VAR_DIMS] = {}, nt = 0, attrs = 0;
    if (b->sds_id < 0 || SDgetinfo(b->sds_id, name, &rank, dims, &nt, &attrs) == FAIL ||
        rank != b->rank || rank < 2 || rank > 8 || b->x_dim != rank - 1)
        return false;
    int64_t cells = 1;
    for (int d = 0; d < rank; ++d) {
        if (dims[d] != b->dim_sizes[d] || dims[d] <= 0)
            return false;
        cells *= dims[d];
    }
    switch (nt) {
    case DFNT_UCHAR8:
    case DFNT_CHAR8:
    case DFNT_INT8:
    case DFNT_UINT8:
    case DFNT_INT16:
    case DFNT_UINT16:
    case DFNT_INT32:
    case DFNT_UINT32:
    case DFNT_FLOAT32:
    case DFNT_FLOAT64:
        break;
    default:
        return false;
    }
    const int32 size = DFKNTsize(nt);
    if (size != b->cell_size)
        return false;
    comp_coder_t coder = COMP_CODE_NONE;
    HDF_CHUNK_DEF chunking{};
    int32 chunk_flags = 0, external_offset = 0, external_length = 0;
    if (SDgetcomptype(b->sds_id, &coder) == FAIL || coder != COMP_CODE_NONE ||
        SDgetchunkinfo(b->sds_id, &chunking, &chunk_flags) == FAIL || chunk_flags != HDF_NONE ||
        SDgetexternalinfo(b->sds_id, 0, nullptr, &external_offset, &external_length) != 0 ||
        SDgetdatainfo(b->sds_id, nullptr, 0, 0, nullptr, nullptr) != 1)
        return false;
    int32 offset = -1, length = 0;
    if (SDgetdatainfo(b->sds_id, nullptr, 0, 1, &offset, &length) != 1 || offset < 0 ||
        int64_t{length} != cells * size)
        return false;
    s.block = offset;
    s.swap = size > 1;
    return true;
}

// Source lines src_line on (lines of them), cells src_first on (edge of them) of a band whose
// data set is one plain block, read from the data file into data in the machine's byte order.
bool read_block_lines(int fd, const bandinfo *b, const BandStrip &s, int64_t src_line,
                      int64_t lines, int64_t src_first, int64_t edge, unsigned char *data) {
    int64_t step[8] = {};
    step[b->rank - 1] = 1;
    for (int d = b->rank - 2; d >= 0; --d)
        step[d] = step[d + 1] * b->dim_sizes[d + 1];
    int64_t first = src_first;
    for (int d = 0; d < b->rank; ++d)
        if (d != b->x_dim && d != b->y_dim)
            first += int64_t{b->plane_index[d]} * step[d];
    const int64_t size = b->cell_size;
    const int64_t line_step = step[b->y_dim];
    const auto row_bytes = static_cast<size_t>(edge * size);
    // Lines that follow one another in the file are one read.
    const bool together = line_step == edge;
    for (int64_t l = 0; l < lines; l += together ? lines : 1) {
        const int64_t at = s.block + (first + (src_line + l) * line_step) * size;
        const size_t bytes = together ? row_bytes * static_cast<size_t>(lines) : row_bytes;
        if (!kestrum::fdio::pread_full(fd, data + static_cast<size_t>(l) * row_bytes, bytes,
                                       static_cast<uint64_t>(at)))
            return false;
    }
    if (s.swap)
        swap_bytes(data, static_cast<size_t>(lines * edge), b->cell_size);
    return true;
}

const unsigned char *fetch_strip(void *context, const bandinfo *b, int64_t src_line,
                                 int64_t src_first, int64_t edge) {
    auto *c = static_cast<StripContext *>(context);
    BandStrip &s = *c->strip;
    const int64_t size = b->cell_size;
    const bool held = s.band == c->band && src_line >= s.first_line &&
                      src_line < s.first_line + s.lines && src_first >= s.first_cell &&
                      src_first + edge <= s.first_cell + s.cells;
    if (!held) {
        const int64_t height = b->dim_sizes[b->y_dim];
        // A strip of lines is one hyperslab in line order only when lines are the slower
        // dimension.
        const int64_t lines = b->y_dim < b->x_dim ? std::clamp<int64_t>(kStripBytes / (edge * size),
                                                                        1, height - src_line)
                                                  : 1;
        s.band = -1;
        s.data.resize(static_cast<size_t>(lines * edge * size) + 8);
        if (s.direct == 0)
            s.direct = c->data_fd >= 0 && find_block(b, s) ? 1 : -1;
        if (s.direct == 1 ? !read_block_lines(c->data_fd, b, s, src_line, lines, src_first, edge,
                                              s.data.data())
                          : !read_slab(b, src_line, lines, src_first, edge, s.data.data()))
            return nullptr;
        s.band = c->band;
        s.first_line = src_line;
        s.lines = lines;
        s.first_cell = src_first;
        s.cells = edge;
    }
    return s.data.data() +
           ((src_line - s.first_line) * s.cells + (src_first - s.first_cell)) * size;
}

} // namespace

int read_band_cells(const hdfinfo *info, int32_t band, int32_t line, double x_ratio, double y_ratio,
                    int32_t first_cell, int32_t cells, int32_t out_type, void *out,
                    std::vector<unsigned char> *scratch) {
    LineContext context{scratch};
    return band_cells(info, band, line, x_ratio, y_ratio, first_cell, cells, out_type, out,
                      fetch_line, &context);
}

int read_band_cells_ahead(hdfinfo *info, int32_t band, int32_t line, double x_ratio, double y_ratio,
                          int32_t first_cell, int32_t cells, int32_t out_type, void *out,
                          std::vector<unsigned char> *) {
    if (!info->strips)
        info->strips = new BandStrip[static_cast<size_t>(std::max(info->band_count, 1))];
    StripContext context{&info->strips[band], band, info->data_fd};
    return band_cells(info, band, line, x_ratio, y_ratio, first_cell, cells, out_type, out,
                      fetch_strip, &context);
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
