// FN_CELLX, FN_CELLY, FN_PIXELX, FN_PIXELY: the position of each delivered cell as a formula input,
// either the cell and line of the layer's dataset it shows or the cell and line of the output
// image. The nodes have no inputs; their lines of doubles have the dataset input's delivered
// cells and are clipped, synchronised and resampled by the layer's chain like data.

#include "coordinate_nodes.h"

#include "dsinput.h"
#include "layers.h"
#include "line_positions.h"
#include "node_support.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kestrum::engine;

namespace {

// FN_CELLX and FN_CELLY.
struct CellNode {
    funcnode *node;
    pe_context *context;
    dsinput *input;
    bool across;      // CELLX
    bool reprojected; // the dataset is read in another coordinate space than it is stored in
    bool coarser;     // the header delivers coarser cells than the stored dataset's
    double start, span;
    int32_t count;
};

// FN_PIXELX and FN_PIXELY: one value per delivered cell (across) or per delivered line (down).
struct PixelNode {
    funcnode *node;
    pe_context *context;
    bool across;
    double *values;
    int32_t value_count;
    int32_t count;
};

int32_t line_cells(funcnode *n, const dsinput *d) {
    return std::min(n->output->cells, d->delivered_cells);
}

const DatasetHeader *innermost_real(const DatasetHeader *h) {
    while (h->rasterinfo.dshdr != nullptr)
        h = h->rasterinfo.dshdr;
    return h;
}

// Cell x and line y of the stored dataset for every delivered cell of line k, whole cells, and the
// one run of cells that lies inside it. The delivered cells are cells of the dataset input's
// header (the dataset re-gridded into the output's space), mapped as the read maps them.
RasterLineSeg *reprojected_line(CellNode *d, int32_t k, int32_t cells, double *out) {
    pe_context *c = d->context;
    const dsinput *in = d->input;
    const DatasetHeader *grid = in->header;
    const DatasetHeader *target = innermost_real(grid);
    const double y = in->first_line + dsinput_line_at(in, k) + 0.5;
    std::vector<double> xs, ys;
    std::vector<uint8_t> ok;
    map_line_positions(
        cells, true, 0.05,
        [&](int32_t i, double *sx, double *sy) {
            Dscoord coord{};
            const double x = in->first_cell + dsinput_cell_at(in, i) + 0.5;
            return cvt_cell_to_coord(grid, x, y, &coord) == 0 &&
                   cvt_any_coord_to_cell(&grid->coordspace, &coord, target, sx, sy) == 0;
        },
        xs, ys, ok);
    const int32_t last_cell = target->rasterinfo.NrOfCellsPerLine - 1;
    const int32_t last_line = target->rasterinfo.NrOfLines - 1;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < cells; ++i) {
        const auto j = static_cast<size_t>(i);
        const double cx = std::floor(xs[j]), cy = std::floor(ys[j]);
        out[i] = d->across ? cx : cy;
        if (ok[j] && cx >= 0 && cy >= 0 && cx <= last_cell && cy <= last_line) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first >= 0 ? pe_create_rlseg(c, first, last) : nullptr;
}

int cell_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<CellNode>(n);
    const dsinput *in = d->input;
    LineRec *out = out_line(n);
    auto *values = static_cast<double *>(out->data);
    const int32_t cells = line_cells(n, in);
    const int32_t k = d->count++;
    if (d->reprojected) {
        give_segments(d->context, out, reprojected_line(d, k, cells, values));
        return 0;
    }
    if (!d->coarser) {
        // The cells the dataset input reads for each delivered cell.
        if (d->across)
            for (int32_t i = 0; i < cells; ++i)
                values[i] = in->first_cell + dsinput_cell_at(in, i);
        else
            std::fill(values, values + cells, in->first_line + dsinput_line_at(in, k));
    } else if (d->across) {
        if (static_cast<int32_t>(d->span) == cells)
            for (int32_t i = 0; i < cells; ++i)
                values[i] = d->start + i;
        else
            setup_sample_array_d(values, cells, d->span, cells, d->start);
    } else {
        const int32_t lines = in->delivered_lines;
        const double v = static_cast<int32_t>(d->span) == lines
                             ? d->start + k
                             : sample_cell_at(d->start, d->span / lines, k);
        std::fill(values, values + cells, v);
    }
    give_segments(d->context, out, cells > 0 ? pe_create_rlseg(d->context, 0, cells - 1) : nullptr);
    return 0;
}

int pixel_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<PixelNode>(n);
    LineRec *out = out_line(n);
    auto *values = static_cast<double *>(out->data);
    const int32_t cells = n->output->cells;
    if (d->across) {
        std::copy(d->values, d->values + std::min(cells, d->value_count), values);
    } else {
        const int32_t k = std::min(d->count++, d->value_count - 1);
        std::fill(values, values + cells, k >= 0 ? d->values[k] : 0.0);
    }
    give_segments(d->context, out, cells > 0 ? pe_create_rlseg(d->context, 0, cells - 1) : nullptr);
    return 0;
}

void setup_cell_node(funcnode **slot, pe_context *c, streaminfo *layer, bool across) {
    dsinput *in = layer->ds_input;
    auto *d = source_node<CellNode>(slot, c, across ? FN_CELLX : FN_CELLY);
    d->input = in;
    d->across = across;
    const DatasetHeader *h = in->header;
    const DatasetHeader *real = h->rasterinfo.dshdr != nullptr ? h->rasterinfo.dshdr : h;
    d->reprojected = real != h && !coordspaces_equal(&h->coordspace, &real->coordspace);
    const double ratio =
        across ? h->rasterinfo.cellinfo.Xdimension / real->rasterinfo.cellinfo.Xdimension
               : h->rasterinfo.cellinfo.Ydimension / real->rasterinfo.cellinfo.Ydimension;
    d->start = across ? in->first_cell : in->first_line;
    d->coarser = ratio > 1;
    double x = 0, y = 0;
    if (ratio > 1 && cvt_any_coord_to_cell(&c->algorithm->coordspace, &c->algorithm->TopLeftCorner,
                                           real, &x, &y) == 0)
        d->start = std::floor(ratio * 0.5 + std::max(across ? x : y, 0.0));
    d->span = std::trunc((across ? in->cells : in->lines) * ratio);
    d->node->init_fn = init_output_as<CellType_IEEE8ByteReal>;
    d->node->line_fn = cell_line;
}

// The output position of every delivered cell (across) or line: from the first output cell less
// the margin, and in a magnified layer the output cell where each delivered cell starts.
void setup_pixel_node(funcnode **slot, pe_context *c, streaminfo *layer, bool across) {
    const dsinput *in = layer->ds_input;
    auto *d = source_node<PixelNode>(slot, c, across ? FN_PIXELX : FN_PIXELY);
    d->across = across;
    const int32_t n = across ? in->delivered_cells : in->delivered_lines;
    const int32_t first = across ? in->out_first_cell : in->out_first_line;
    const int32_t margin = across ? in->margin_left : in->margin_top;
    const bool magnified = across ? in->in_cells < in->out_cells : in->in_lines < in->out_lines;
    const int32_t offset = across ? c->algorithm->XOffset : c->algorithm->YOffset;
    d->value_count = n;
    d->values =
        static_cast<double *>(pe_malloc(c, sizeof(double) * static_cast<size_t>(n > 0 ? n : 1)));
    std::vector<int32_t> positions(static_cast<size_t>(n > 0 ? n : 1));
    double base = first - margin, shift = 0;
    if (magnified) {
        const double h =
            across ? in->cell_span_out / in->cell_span : in->line_span_out / in->line_span;
        base = std::trunc(first - margin * h);
        setup_sample_array(positions.data(), n, h * n, n, 0);
        shift = -(h * (across ? in->cell_offset : in->line_offset));
    } else {
        for (int32_t i = 0; i < n; ++i)
            positions[static_cast<size_t>(i)] = i;
    }
    for (int32_t i = 0; i < n; ++i)
        d->values[i] = base + offset + std::max(0.0, shift + positions[static_cast<size_t>(i)]);
    d->node->init_fn = init_output_as<CellType_IEEE8ByteReal>;
    d->node->line_fn = pixel_line;
}

} // namespace

extern "C" {

void setup_cellx_node(funcnode **slot, pe_context *context, streaminfo *layer) {
    setup_cell_node(slot, context, layer, true);
}
void setup_celly_node(funcnode **slot, pe_context *context, streaminfo *layer) {
    setup_cell_node(slot, context, layer, false);
}
void setup_pixelx_node(funcnode **slot, pe_context *context, streaminfo *layer) {
    setup_pixel_node(slot, context, layer, true);
}
void setup_pixely_node(funcnode **slot, pe_context *context, streaminfo *layer) {
    setup_pixel_node(slot, context, layer, false);
}

} // extern "C"
