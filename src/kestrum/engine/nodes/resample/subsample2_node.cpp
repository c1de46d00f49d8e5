// FN_SUBSAMPLE2: a layer line of more cells than the output keeps the cells at the sample
// positions; its segments go through the position tables so that null cells stay null.

#include "kestrum/engine/samples_and_bands.h"

#include "node_support.h"
#include "resample.h"

using namespace kestrum::engine;

namespace {

struct Subsample2 {
    funcnode *node;
    pe_context *context;
    int32_t input_cells;
    int32_t *positions;
    int32_t *first;
    int32_t *last;
    double step, phase; // step 0: positions accumulated from input cells / output cells
    int32_t halving;    // the first position when the positions take every second cell, or -1
};

int init(funcnode *n) {
    auto *d = data_of<Subsample2>(n);
    pe_context *c = d->context;
    const int32_t m = d->input_cells, out = n->output->cells;
    setup_bufinfo(n->output, in_buf(n)->cell_type);
    d->positions = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * (out > 0 ? out : 1)));
    d->first = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * (m > 0 ? m : 1)));
    d->last = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * (m > 0 ? m : 1)));
    if (d->step > 0)
        setup_sample_array(d->positions, out, d->step, 1, d->phase);
    else
        setup_sample_array(d->positions, out, m, out, 0);
    for (int32_t j = 0; j < out; ++j)
        if (d->positions[j] > m - 1)
            d->positions[j] = m - 1;
    setup_subs_lseg_luts(d->first, d->last, d->positions, m, out);
    d->halving = halving_start(d->positions, out);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Subsample2>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *in = in_buf(n)->lines[0], *out = out_line(n);
    if (d->halving >= 0)
        pick_halving(n->output->cell_size, in->data, out->data, d->halving, n->output->cells);
    else if (n->output->cells > 0)
        pick_cells(n->output->cell_size, in->data, out->data, d->positions, 0,
                   n->output->cells - 1);
    subsample_rlsegs(d->context, &out->segs, in->segs, d->first, d->last);
    pe_free_rlsegs(d->context, &in->segs);
    return 0;
}

} // namespace

extern "C" void setup_subsamplenode2(funcnode **slot, pe_context *c, int32_t input_cells) {
    auto *d =
        node_over<Subsample2>(slot, c, FN_SUBSAMPLE2, 1, input_cells, BT_PARENT_AUTO_ALLOCATE);
    d->input_cells = input_cells;
    d->node->init_fn = init;
    d->node->line_fn = line;
}

extern "C" void setup_subsamplenode2_centred(funcnode **slot, pe_context *c, int32_t input_cells,
                                             double step, double phase) {
    setup_subsamplenode2(slot, c, input_cells);
    auto *d = data_of<Subsample2>(*slot);
    d->step = step;
    d->phase = phase;
}
