// FN_RLSEG: the segments of each line derived from its null values.

#include "kestrum/engine/null_nodes.h"

#include "node_support.h"

#include "kestrum/engine/rlseg.h"

using namespace kestrum::engine;

namespace {

// Rebuilds the segment lists from the cell values, for each of the node's lines. The input writes
// through the shared output records; init picks the scanning function and the null cell for the
// output type, and line then drops the lists the input left and has that function make new ones.
struct RlsegNode {
    funcnode *node;
    pe_context *context;
    int32_t has_null;
    double null_value;
    RlsegLineFn segments;
    unsigned char null_cell[8];
};

int init(funcnode *n) {
    auto *d = data_of<RlsegNode>(n);
    output_type_of_input(n);
    // The type must have been taken over from the input first, because the function and the null
    // cell depend on it.
    get_setup_rlsegs_info(n->output->cell_type, d->has_null, d->null_value, &d->segments,
                          d->null_cell);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<RlsegNode>(n);
    if (int rc = run_input(n))
        return rc;
    for (int32_t i = 0; i < n->output->count; ++i) {
        LineRec *out = out_line(n, i);
        pe_free_rlsegs(d->context, &out->segs);
        // Without a scanning function the line is left with no segments.
        if (d->segments != nullptr)
            d->segments(d->context, out->data, n->output->cells, d->null_cell, &out->segs,
                        pe_create_rlseg_fn);
    }
    return 0;
}

} // namespace

extern "C" void setup_rlsegnode(funcnode **slot, pe_context *context, void *, int32_t cells,
                                int32_t lines, int32_t has_null, double null_value) {
    auto *d = node_over<RlsegNode>(slot, context, FN_RLSEG, lines, cells, BT_SETUP_BY_PARENT);
    d->has_null = has_null;
    d->null_value = null_value;
    d->node->init_fn = init;
    d->node->post_init_fn = share_output_records;
    d->node->line_fn = line;
}
