// FN_GETINPUT: the top of a dataset input's read tree. The input nodes point its buffer's line
// records at the ring's slots and run it for each new line.

#include "dsinput.h"

#include "node_support.h"

using namespace kestrum::engine;

namespace {

struct GetInput {
    funcnode *node;
    pe_context *context;
    dsinput *input;
};

int line(funcnode *n, void *, void *, void *) {
    return run_input(n);
}

} // namespace

extern "C" void setup_ginode(funcnode **slot, pe_context *c, dsinput *input) {
    auto *d = node_over<GetInput>(slot, c, FN_GETINPUT, input->band_count, input->delivered_cells,
                                  BT_SETUP_BY_PARENT);
    d->input = input;
    d->node->line_fn = line;
}
