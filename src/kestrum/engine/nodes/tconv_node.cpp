// FN_TCONV: converts the valid cells of a line to another cell type; a conversion to the type the
// input already has takes itself out of the tree at set-up.

#include "dsinput.h"

#include "node_support.h"

#include "kestrum/util/convtype.h"

using namespace kestrum::engine;

namespace {

struct TypeConv {
    funcnode *node;
    pe_context *context;
    int32_t target;
    // The conversion's vector paths, asked once an open instead of once a line.
    ConvtypePaths paths;
};

int init(funcnode *n) {
    auto *d = data_of<TypeConv>(n);
    funcnode *input = n->inputs[0].node;
    if (input != nullptr && in_buf(n)->cell_type == d->target && n->parent != nullptr) {
        for (int32_t i = 0; i < n->parent->input_count; ++i)
            if (n->parent->inputs[i].node == n)
                n->parent->inputs[i].node = input;
        input->parent = n->parent;
        input->output = n->output;
    }
    setup_bufinfo(n->output, d->target);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<TypeConv>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *in = in_buf(n)->lines[0], *out = out_line(n);
    give_segments(d->context, out, in->segs);
    in->segs = nullptr;
    convtype_on(out->segs, in->data, in_buf(n)->cell_type, out->data, d->target, &d->paths);
    return 0;
}

} // namespace

extern "C" void setup_tconvnode(funcnode **slot, pe_context *c, int32_t cells, int32_t cell_type) {
    auto *d = node_over<TypeConv>(slot, c, FN_TCONV, 1, cells, BT_PARENT_AUTO_ALLOCATE);
    // An input node's line stays in its ring until the next line is read, after the conversion
    // has taken it: the node hands over the ring's line instead of copying it here.
    if (funcnode *input = d->node->inputs[0].node; input != nullptr && input->kind == FN_INPUT)
        in_buf(d->node)->buffer_type = BT_BUFFER_SETUP_BY_PARENT;
    d->target = cell_type;
    d->paths = convtype_paths();
    d->node->init_fn = init;
    d->node->line_fn = line;
}

extern "C" int32_t tconv_target(const funcnode *node) {
    return node != nullptr && node->kind == FN_TCONV
               ? data_of<TypeConv>(const_cast<funcnode *>(node))->target
               : 0;
}
