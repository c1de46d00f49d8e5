// FN_INPUT: one band of a dataset input, line by line. Every input node of a dataset input shares
// its line ring: the first client that needs a new line has the read tree read it into the ring,
// and each client takes the lines in order from its own read position.

#include "dsinput.h"
#include "input_nodes.h"
#include "layers.h"

#include "node_support.h"

#include "kestrum/engine/pe_init.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

struct InputNode {
    funcnode *node;
    pe_context *context;
    dsinput *input;
    int32_t counter;
    dsiclient *client;
};

int init(funcnode *n) {
    setup_bufinfo(n->output, data_of<InputNode>(n)->input->cell_type);
    return 0;
}

// The dataset input's next line into the ring slot at the write index, every band.
int read_into_ring(dsinput *in) {
    funcnode *top = in->tree;
    bufinfo *target = top->inputs[0].buf;
    for (int32_t b = 0; b < in->band_count; ++b) {
        LineRec *slot = &in->ring[b][in->ring_index];
        target->lines[b] = slot;
    }
    if (++in->ring_index == in->cache_rows)
        in->ring_index = 0;
    if (int rc = top->line_fn(top, nullptr, nullptr, nullptr))
        return rc;
    ++in->lines_read;
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<InputNode>(n);
    dsinput *in = d->input;
    if (d->counter++ == in->lines_read)
        if (int rc = read_into_ring(in))
            return rc;
    dsiclient *k = d->client;
    LineRec *slot = &in->ring[k->index][k->counter];
    LineRec *out = out_line(n);
    copy_segments_into(d->context, &out->segs, slot->segs);
    if (n->output->buffer_type == BT_BUFFER_SETUP_BY_PARENT)
        out->data = slot->data;
    else if (out->data != slot->data)
        std::memcpy(out->data, slot->data,
                    static_cast<size_t>(std::min(in->cache_line_bytes, n->output->line_bytes)));
    if (++k->counter == in->cache_rows)
        k->counter = 0;
    return 0;
}

} // namespace

extern "C" dsiclient *setup_inputnode(funcnode **slot, pe_context *c, dsinput *input,
                                      streaminput_info *stream_input, int32_t client_kind) {
    auto *d = inner_node<InputNode>(c, FN_INPUT, 1);
    funcnode *n = d->node;
    d->input = input;
    d->client = add_client_to_dsi(c, input, stream_input->band, client_kind);
    n->init_fn = init;
    n->line_fn = line;
    *slot = n;
    return d->client;
}

extern "C" void dump_functree_inputnode(int32_t indent, funcnode *node) {
    if (node == nullptr || node->kind != FN_INPUT)
        return;
    dump_functree_indent(indent, data_of<InputNode>(node)->input->tree);
}
