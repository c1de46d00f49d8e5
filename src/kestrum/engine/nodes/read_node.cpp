// FN_READ: reads the next line of a dataset input's window through its line reader, opened at
// the first line and closed after the last, every band into the node's output lines.

#include "dsinput.h"

#include "later_nodes.h"
#include "node_support.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <cmath>

using namespace kestrum::engine;

namespace {

struct ReadNode {
    funcnode *node;
    pe_context *context;
    dsinput *input;
    int32_t cell_type;
    int32_t band_count;
    void **lines;
    RasterLineSeg **segments;
    int32_t delivered;
    int32_t flags;
    int32_t last; // the window's last source line, worked out at the first line
};

int init(funcnode *n) {
    setup_bufinfo(n->output, data_of<ReadNode>(n)->cell_type);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<ReadNode>(n);
    dsinput *in = d->input;
    const int32_t k = d->delivered++;
    const int32_t last_delivered = in->delivered_lines - 1;
    if (k == 0)
        d->last = in->first_line + dsinput_line_at(in, last_delivered);
    const int32_t last = d->last;
    const int32_t source =
        in->first_line + (k <= last_delivered ? dsinput_line_at(in, k) : in->lines);
    if (in->reader == nullptr && source <= last)
        pe_open_raster(d->context, in);
    in->line_left = source <= last ? 0 : 1;
    if (source <= last) {
        for (int32_t b = 0; b < d->band_count; ++b) {
            d->lines[b] = out_line(n, b)->data;
            d->segments[b] = nullptr;
        }
        RasterLineSeg **segments = in->want_segments ? d->segments : nullptr;
        int rc = in->picks != nullptr
                     ? vds_mmread_cells(in->reader, in->pick_lines ? in->pick_lines : d->lines,
                                        segments, source - in->first_line, in->picks,
                                        in->pick_count, in->pick_last, in->pick_step)
                     : -1;
        in->picked = rc == 0 ? 1 : 0;
        if (rc == -1)
            rc = vds_mmread(in->reader, d->lines, segments, source - in->first_line, d->flags);
        if (rc != 0)
            vds_processing_error(d->context, "Error reading virtual dataset: %s\n%s", in->name,
                                 KSS_error_text());
        for (int32_t b = 0; b < d->band_count; ++b) {
            LineRec *out = out_line(n, b);
            copy_segments_into(d->context, &out->segs,
                               in->want_segments ? d->segments[b] : nullptr);
        }
    }
    if (source >= last)
        pe_close_raster(in);
    return 0;
}

// 2 when the output grid is finer than the dataset as stored (bilinear magnification).
int32_t finer_flag(pe_context *c, const dsinput *in) {
    if (c->algorithm->SuperSampling != SuperSampling_Bilinear)
        return 0;
    const DatasetHeader *real = in->header;
    while (real->rasterinfo.dshdr != nullptr && real->rasterinfo.dshdr != real)
        real = real->rasterinfo.dshdr;
    Dscoord a, b;
    double x0, y0, x1, y1;
    PE_cvt_cell_to_coord(c, in->header, 0, 0, &a);
    PE_cvt_cell_to_coord(c, in->header, 1, 1, &b);
    PE_cvt_any_coord_to_cell(c, &in->header->coordspace, &a, real, &x0, &y0);
    PE_cvt_any_coord_to_cell(c, &in->header->coordspace, &b, real, &x1, &y1);
    return std::fabs(x1 - x0) < 1 || std::fabs(y1 - y0) < 1 ? 2 : 0;
}

} // namespace

extern "C" void setup_readnode(funcnode **slot, pe_context *c, dsinput *input) {
    auto *d = source_node<ReadNode>(slot, c, FN_READ);
    d->input = input;
    d->cell_type = input->cell_type;
    d->band_count = input->band_count;
    d->lines = static_cast<void **>(
        pe_malloc(c, sizeof(void *) * static_cast<size_t>(input->band_count + 1)));
    d->segments = static_cast<RasterLineSeg **>(
        pe_malloc(c, sizeof(RasterLineSeg *) * static_cast<size_t>(input->band_count + 1)));
    d->flags = 4 | finer_flag(c, input);
    d->node->init_fn = init;
    d->node->line_fn = line;
}
