// FN_NULLLINE: the lines above and below the dataset in a layer's neighbourhood are null lines;
// the input is not asked for them.

#include "kestrum/engine/null_nodes.h"

#include "node_support.h"

using namespace kestrum::engine;

namespace {

struct NullLine {
    funcnode *node;
    pe_context *context;
    int32_t above;
    int32_t below_from; // the first null line below
    int32_t count;
    void *zero_line;
    void *own_data; // the output record's own cells, given back for lines that are not null
};

int post_init(funcnode *n) {
    auto *d = data_of<NullLine>(n);
    share_output_records(n);
    d->zero_line = pe_malloc(d->context, static_cast<size_t>(n->output->line_bytes));
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<NullLine>(n);
    LineRec *out = out_line(n);
    if (out->data != d->zero_line)
        d->own_data = out->data;
    const int32_t k = d->count++;
    if (k < d->above || k >= d->below_from) {
        pe_free_rlsegs(d->context, &out->segs);
        out->data = d->zero_line;
        return 0;
    }
    out->data = d->own_data;
    // Below FN_SSYNC the line records exist only from the chain's first line on.
    share_output_records(n);
    return run_input(n);
}

} // namespace

extern "C" void setup_nullline_node(funcnode **slot, pe_context *context, int32_t cells,
                                    int32_t lines, int32_t above, int32_t below) {
    auto *d = node_over<NullLine>(slot, context, FN_NULLLINE, 1, cells, BT_SETUP_BY_PARENT);
    d->above = above;
    d->below_from = lines - below;
    d->node->init_fn = output_type_of_input;
    d->node->post_init_fn = post_init;
    d->node->line_fn = line;
}
