// FN_ADDNULL: the dataset input delivers fewer cells than the layer's working width; its line lands
// `shift` cells into the wider output line, segments moved with it.

#include "kestrum/engine/null_nodes.h"

#include "node_support.h"

using namespace kestrum::engine;

namespace {

struct AddNull {
    funcnode *node;
    pe_context *context;
    int32_t shift;
    LineRec input; // the input writes into the output line through this record
};

// Below FN_SSYNC the input's record array exists only from the chain's first line on, so the
// record is handed over again at every line.
int post_init(funcnode *n) {
    if (in_buf(n)->lines != nullptr)
        in_buf(n)->lines[0] = &data_of<AddNull>(n)->input;
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<AddNull>(n);
    post_init(n);
    LineRec *out = out_line(n);
    d->input.data = static_cast<unsigned char *>(out->data) +
                    static_cast<size_t>(d->shift) * static_cast<size_t>(n->output->cell_size);
    if (int rc = run_input(n))
        return rc;
    for (RasterLineSeg *s = d->input.segs; s != nullptr; s = s->next) {
        s->start_cell += d->shift;
        s->end_cell += d->shift;
    }
    give_segments(d->context, out, d->input.segs);
    d->input.segs = nullptr;
    return 0;
}

} // namespace

extern "C" void setup_addnull_node(funcnode **slot, pe_context *context, int32_t input_cells,
                                   int32_t shift) {
    auto *d = node_over<AddNull>(slot, context, FN_ADDNULL, 1, input_cells, BT_SETUP_BY_PARENT);
    d->shift = shift;
    set_hooks(d->node, output_type_of_input, post_init, line);
}
