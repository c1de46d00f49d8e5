// FN_SYNC: keeps an input in step by skipping its first lines; the input writes straight into
// the node's output line.

#include "dsinput.h"

#include "node_support.h"

using namespace kestrum::engine;

namespace {

struct Sync {
    funcnode *node;
    pe_context *context;
    int32_t skip;
    int32_t counter;
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Sync>(n);
    for (; d->counter < d->skip; ++d->counter)
        if (int rc = run_input(n))
            return rc;
    return run_input(n);
}

} // namespace

extern "C" void setup_syncnode(funcnode **slot, pe_context *c, int32_t cells, int32_t skip) {
    auto *d = node_over<Sync>(slot, c, FN_SYNC, 1, cells, BT_SETUP_BY_PARENT);
    d->skip = skip;
    d->node->init_fn = output_type_of_input;
    d->node->post_init_fn = share_output_records;
    d->node->line_fn = line;
}
