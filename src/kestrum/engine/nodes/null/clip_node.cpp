// FN_CLIP: the layer's working width exceeds the delivered width; the line is cut to the cells
// from the left cut on, and its segments with it.

#include "kestrum/engine/null_nodes.h"

#include "node_support.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

// Copies a window of the input line into the narrower output line and moves the segments to output
// cell numbers. The input keeps a line buffer of its own, since its full width would not fit the
// output record, and its segments are replaced by newly made ones and freed.
struct Clip {
    funcnode *node;
    pe_context *context;
    int32_t left;
    int32_t last; // the last output cell
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Clip>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *in = in_buf(n)->lines[0], *out = out_line(n);
    const bufinfo *o = n->output;
    std::memcpy(out->data,
                static_cast<unsigned char *>(in->data) +
                    static_cast<size_t>(d->left) * static_cast<size_t>(o->cell_size),
                static_cast<size_t>(o->line_bytes));
    RasterLineSeg *kept = nullptr, **tail = &kept;
    // Segments wholly inside either cut are dropped first, so the clamping below cannot turn one
    // into an edge cell.
    for (const RasterLineSeg *s = in->segs; s != nullptr; s = s->next)
        if (s->end_cell >= d->left && s->start_cell - d->left <= d->last) {
            *tail = pe_create_rlseg(d->context, std::max(s->start_cell - d->left, 0),
                                    std::min(s->end_cell - d->left, d->last));
            tail = &(*tail)->next;
        }
    pe_free_rlsegs(d->context, &in->segs);
    give_segments(d->context, out, kept);
    return 0;
}

} // namespace

extern "C" void setup_clipnode(funcnode **slot, pe_context *context, int32_t input_cells,
                               int32_t left, int32_t right) {
    auto *d = node_over<Clip>(slot, context, FN_CLIP, 1, input_cells, BT_PARENT_AUTO_ALLOCATE);
    d->left = left;
    // An input of 10 cells cut by 2 on the left and 3 on the right gives last = 4, so a segment 1
    // to 8 becomes 0 to 4.
    d->last = input_cells - left - right - 1;
    d->node->init_fn = output_type_of_input;
    d->node->line_fn = line;
}
