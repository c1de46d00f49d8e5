// FN_SUBSAMPLE: a dataset input that reads more cells than it delivers keeps, in each band, the
// cell under the centre of every delivered cell (dsinput_cell_at); its segments go through the
// position tables, so that a segment holding no sampled cell disappears.

#include "dsinput.h"

#include "node_support.h"
#include "resample.h"
#include "rlseg_ops.h"

#include <algorithm>
#include <cstdint>

using namespace kestrum::engine;

namespace {

constexpr const char *kUnit = "subsnode";

struct Subsample {
    funcnode *node;
    pe_context *context;
    int32_t out_cells;
    dsinput *input;
    int32_t *positions;    // per delivered cell, the window cell it takes
    int32_t *first, *last; // per window cell, the delivered cells sampled at or after / before it
    int32_t halving;       // the first position when the positions take every second cell, or -1
    void **pick_lines;     // per band, this line's output cells, for a read that picks them
    void **picked_lines;   // per band, the output line of the last read that picked its cells
};

// The step between positions that are evenly spaced (at least two of them); 0 otherwise.
int32_t spacing_of(const int32_t *positions, int32_t count) {
    if (count < 2)
        return 0;
    const int64_t step = int64_t(positions[1]) - positions[0];
    if (step <= 0 || step > INT32_MAX)
        return 0;
    for (int32_t j = 2; j < count; ++j)
        if (int64_t(positions[j]) - positions[j - 1] != step)
            return 0;
    return static_cast<int32_t>(step);
}

int init(funcnode *n) {
    auto *d = data_of<Subsample>(n);
    pe_context *c = d->context;
    setup_bufinfo(n->output, in_buf(n)->cell_type);
    const int32_t m = std::max(d->input->cells, 1), out = d->out_cells;
    d->positions = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * (out > 0 ? out : 1)));
    d->first = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * m));
    d->last = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * m));
    for (int32_t j = 0; j < out; ++j)
        d->positions[j] = dsinput_cell_at(d->input, j);
    setup_subs_lseg_luts(d->first, d->last, d->positions, m, out);
    d->halving = halving_start(d->positions, out);
    // A reading that can take single cells (of lines kept in memory) delivers only these.
    const auto [low, high] = std::minmax_element(d->positions, d->positions + out);
    if (out > 0 && *low >= 0 && copyable_cell_size(in_buf(n)->cell_size)) {
        d->input->picks = d->positions;
        d->input->pick_count = out;
        d->input->pick_last = *high;
        d->input->pick_step = spacing_of(d->positions, out);
        d->pick_lines = static_cast<void **>(
            pe_malloc(c, sizeof(void *) * static_cast<size_t>(std::max(in_buf(n)->count, 1))));
        d->input->pick_lines = d->pick_lines;
        d->picked_lines = static_cast<void **>(
            pe_malloc(c, sizeof(void *) * static_cast<size_t>(std::max(in_buf(n)->count, 1))));
    }
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Subsample>(n);
    if (d->pick_lines != nullptr)
        for (int32_t b = 0; b < in_buf(n)->count; ++b)
            d->pick_lines[b] = out_line(n, b)->data;
    if (int rc = run_input(n))
        return rc;
    const bufinfo *in = in_buf(n);
    if (!copyable_cell_size(in->cell_size))
        vds_processing_error(d->context, "Internal PE error: File = %s, Line = %d, Bad cell size",
                             kUnit, 256);
    // A line past those the read delivers has no valid cells, and the cells of the read before.
    const bool read = d->input->line_left == 0;
    const auto bytes = static_cast<size_t>(d->out_cells) * static_cast<size_t>(in->cell_size);
    for (int32_t b = 0; b < in->count; ++b) {
        LineRec *from = in->lines[b], *to = out_line(n, b);
        // A read that picked the cells wrote them straight into this line.
        if (d->input->picked && read)
            d->picked_lines[b] = to->data;
        else if (d->input->picked && d->picked_lines[b] != to->data)
            std::memcpy(to->data, d->picked_lines[b], bytes);
        else if (!d->input->picked && d->halving >= 0)
            pick_halving(in->cell_size, from->data, to->data, d->halving, d->out_cells);
        else if (!d->input->picked && d->out_cells > 0)
            pick_cells(in->cell_size, from->data, to->data, d->positions, 0, d->out_cells - 1);
        // The read rewrites the segments it holds; a line not read has none.
        if (!read)
            pe_free_rlsegs(d->context, &from->segs);
        subsample_rlsegs(d->context, &to->segs, from->segs, d->first, d->last);
    }
    return 0;
}

} // namespace

extern "C" void setup_subsamplenode(funcnode **slot, pe_context *c, dsinput *input) {
    auto *d = node_over<Subsample>(slot, c, FN_SUBSAMPLE, input->band_count, input->cells,
                                   BT_PARENT_AUTO_ALLOCATE);
    d->out_cells = input->delivered_cells;
    d->input = input;
    d->node->init_fn = init;
    d->node->line_fn = line;
}
