// FN_GENNULLS: a line of the null value with no valid cell.

#include "kestrum/engine/null_nodes.h"

#include "node_support.h"

#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"

using namespace kestrum::engine;

namespace {

// Produces its lines without an input, from one line prepared before the first read. init sets the
// output cell type, post_init relies on the cell and line sizes that follow from it to convert the
// value once and spread it over a private line, and line copies that to the output and frees its
// segments.
struct GenNulls {
    funcnode *node;
    pe_context *context;
    int32_t cell_type;
    double value;
    void *line;
};

int init(funcnode *n) {
    setup_bufinfo(n->output, data_of<GenNulls>(n)->cell_type);
    return 0;
}

int post_init(funcnode *n) {
    auto *d = data_of<GenNulls>(n);
    unsigned char cell[8];
    convtype1(&d->value, CellType_IEEE8ByteReal, cell, d->cell_type);
    d->line = pe_malloc(d->context, static_cast<size_t>(n->output->line_bytes));
    fill_cells(d->line, n->output->cell_size, 0, n->output->cells, cell);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<GenNulls>(n);
    LineRec *out = out_line(n);
    std::memcpy(out->data, d->line, static_cast<size_t>(n->output->line_bytes));
    // An empty segment list is what marks the whole line as null.
    pe_free_rlsegs(d->context, &out->segs);
    return 0;
}

} // namespace

extern "C" void setup_gennulls_node(funcnode **slot, pe_context *context, int32_t cell_type,
                                    double value) {
    auto *d = source_node<GenNulls>(slot, context, FN_GENNULLS);
    d->cell_type = cell_type;
    d->value = value;
    d->node->init_fn = init;
    d->node->post_init_fn = post_init;
    d->node->line_fn = line;
}
