// FN_INREGION: 1.0 in the cells of a processed line that lie inside a region polygon of the
// layer's dataset, 0.0 elsewhere; never null. The polygon is scan-converted one row step per
// processed line (rows only ever move forward), and the rows and their segments are sampled as the
// dataset input samples its lines and cells.

#include "dsinput.h"
#include "init_alg.h"
#include "input_nodes.h"
#include "layers.h"

#include "node_support.h"
#include "resample.h"
#include "rlseg_ops.h"

#include "kestrum/engine/rlseg.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

// State of one region node. Three coordinate systems meet here: dataset rows and columns for the
// region and its edges, cells of the dataset input's window, and cells of the processed line.
struct InRegion {
    funcnode *node;
    pe_context *context;
    dsinput *input;
    RegionInfo *region;
    int32_t first_row, rows; // of the region, within the dataset
    LineSegEdge **table;
    LineSegEdge *active;
    // Region rows the scan has already consumed, counted from first_row; it only grows, so an
    // earlier row cannot be asked for again.
    int32_t stepped;
    int32_t last_column;
    int32_t processed;
    int32_t window_cells;
    int32_t *first, *last; // per window cell, the processed-line cells sampled from it
};

// Inverts the sampling: positions gives the window cell behind each processed cell, while first
// and last give the inclusive run of processed cells per window cell. With positions 0, 0, 1, 1,
// window cell 0 maps to 0..1 and cell 1 to 2..3.
int init(funcnode *n) {
    auto *d = data_of<InRegion>(n);
    pe_context *c = d->context;
    setup_bufinfo(n->output, CellType_IEEE8ByteReal);
    const int32_t w = std::max(d->window_cells, 1), p = n->output->cells;
    auto *positions = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * (p > 0 ? p : 1)));
    d->first = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * w));
    d->last = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * w));
    for (int32_t j = 0; j < p; ++j)
        positions[j] = dsinput_cell_at(d->input, j);
    setup_subs_lseg_luts(d->first, d->last, positions, w, p);
    pe_free(c, positions);
    return 0;
}

// Runs both when the scan has passed the region and at close; clearing table makes the second call
// skip the per-row lists.
void free_tables(InRegion *d) {
    free_lineseg_edges(&d->active);
    if (d->table != nullptr)
        for (int32_t i = 0; i < d->rows; ++i)
            free_lineseg_edges(&d->table[i]);
    pe_free(d->context, d->table);
    d->table = nullptr;
}

// The region's segments of a dataset row (null when none), stepping the scan forward to it.
RasterLineSeg *row_segments(InRegion *d, int32_t row) {
    const int32_t index = row - d->first_row;
    // The edge table is built only when a line first falls inside the region's rows, so a region
    // the layer never reaches costs nothing.
    if (d->table == nullptr && index < d->rows && d->stepped < d->rows && index >= 0) {
        d->table = static_cast<LineSegEdge **>(
            pe_malloc(d->context, sizeof(LineSegEdge *) * static_cast<size_t>(d->rows)));
        if (setup_edge_table(d->region, d->first_row, d->rows, d->table) != 0)
            return nullptr;
    }
    RasterLineSeg *segments = nullptr;
    if (d->table != nullptr && index >= 0 && index < d->rows) {
        // Sampling may skip dataset rows, but the active edges must still pass through each one.
        // With first_row 10 and stepped 0, row 13 has index 3, so rows 10 to 12 are stepped
        // without output before row 13 yields segments.
        for (; d->stepped < index; ++d->stepped)
            increment_lineseg_edge_table(d->last_column, d->stepped, d->first_row + d->stepped,
                                         d->table, &d->active);
        if (d->stepped == index) {
            if (LineSegInfo *info =
                    get_next_lineseg_info(d->last_column, index, row, d->table, &d->active)) {
                segments = info->segments;
                // Detached before the info is freed, since the list now belongs to the caller.
                info->segments = nullptr;
                free_lineseg_info(&info);
            }
            ++d->stepped;
        }
    }
    if (d->table != nullptr && index > d->rows)
        free_tables(d);
    return segments;
}

// Must be called once per processed line in order, because the processed counter alone decides
// which dataset row is used.
int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<InRegion>(n);
    const dsinput *in = d->input;
    const int32_t row = in->first_line + dsinput_line_at(in, d->processed++);
    LineRec *out = out_line(n);
    const int32_t cells = n->output->cells;
    auto *values = static_cast<double *>(out->data);
    std::fill(values, values + cells, 0.0);
    if (RasterLineSeg *segments = row_segments(d, row)) {
        SegTail window;
        for (RasterLineSeg *s = segments; s != nullptr; s = s->next) {
            // Dataset columns become window cells and are clipped. With first_cell 100 and 50
            // window cells, segment 90..120 becomes 0..20, while 160..170 gives 60..49 and is
            // dropped.
            const int32_t a = std::max(s->start_cell - in->first_cell, 0);
            const int32_t b = std::min(s->end_cell - in->first_cell, d->window_cells - 1);
            if (a <= b)
                window.add(pe_create_rlseg(d->context, a, b));
        }
        // The scan's list goes back through free_rlsegs, the lists made with the context through
        // pe_free_rlsegs.
        free_rlsegs(&segments);
        RasterLineSeg *head = window.head(), *mapped = nullptr;
        subsample_rlsegs(d->context, &mapped, head, d->first, d->last);
        pe_free_rlsegs(d->context, &head);
        // Segment ends are inclusive, hence the + 1 for std::fill; both ends are kept within the
        // line.
        for (const RasterLineSeg *s = mapped; s != nullptr; s = s->next)
            std::fill(values + std::max(s->start_cell, 0),
                      values + std::min(s->end_cell + 1, cells), 1.0);
        pe_free_rlsegs(d->context, &mapped);
    }
    // One segment spans the whole line because cells outside the region hold a valid 0.0 rather
    // than null.
    give_segments(d->context, out, cells > 0 ? pe_create_rlseg(d->context, 0, cells - 1) : nullptr);
    return 0;
}

int finish(funcnode *n) {
    free_tables(data_of<InRegion>(n));
    return 0;
}

} // namespace

extern "C" void setup_inregion_node(funcnode **slot, pe_context *c, streaminfo *layer,
                                    RegionInfo *region) {
    // Only the first subregion's points are counted, and no further than three; a null region or
    // one without subregions counts as zero and takes the error path before any node is made.
    const RegionPoint *p = region && region->subregions ? region->subregions->points : nullptr;
    int32_t vertices = 0;
    for (; p != nullptr && vertices < 3; p = p->next)
        ++vertices;
    if (vertices < 3) {
        kss_error::insufficient_region_points(region && region->RegionName ? region->RegionName
                                                                           : "");
        alg_error_fatal(c, KSS_error_text());
        return;
    }
    auto *d = source_node<InRegion>(slot, c, FN_INREGION);
    dsinput *in = layer->ds_input;
    d->input = in;
    d->region = region;
    const RasterInfo &r = in->header->rasterinfo;
    int32_t first_row, rows, first_cell, cells;
    region_extents(region, &first_row, &rows, &first_cell, &cells);
    // Clips the region to the dataset's rows, in 64 bits so the sum cannot overflow. First row -3
    // with 10 rows in a 100-line dataset gives last 6, so first_row 0 and rows 7; a region wholly
    // outside gets rows 0 and never builds a table.
    const int64_t last = std::min<int64_t>(int64_t{first_row} + rows - 1, r.NrOfLines - 1);
    d->first_row = std::max(first_row, 0);
    d->rows = last >= d->first_row ? static_cast<int32_t>(last - d->first_row + 1) : 0;
    d->last_column = r.NrOfCellsPerLine - 1;
    d->window_cells = in->cells;
    d->node->init_fn = init;
    d->node->line_fn = line;
    d->node->close_fn = finish;
}
