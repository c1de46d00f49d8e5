// FN_NULLCELL: moves a line by one cell (+1 right, -1 left), its segments clamped to the line.

#include "kestrum/engine/null_nodes.h"

#include "node_support.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

struct NullCell {
    funcnode *node;
    pe_context *context;
    int32_t shift;
    int32_t cells;
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<NullCell>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *out = out_line(n);
    const auto size = static_cast<size_t>(n->output->cell_size);
    auto *p = static_cast<unsigned char *>(out->data);
    if (d->cells > 1) {
        const size_t moved = (static_cast<size_t>(d->cells) - 1) * size;
        if (d->shift < 0)
            std::memmove(p, p + size, moved); // the last cell keeps its value
        else
            std::memmove(p + size, p, moved); // the first cell keeps its value
    }
    // A segment moved wholly off the line is dropped: clamped back onto the edge cell it would
    // make that cell valid, holding the value of its neighbour, which may be null.
    for (RasterLineSeg **link = &out->segs; *link != nullptr;) {
        RasterLineSeg *s = *link;
        if (s->end_cell + d->shift < 0 || s->start_cell + d->shift > d->cells - 1) {
            *link = s->next;
            s->next = nullptr;
            pe_free_rlsegs(d->context, &s);
            continue;
        }
        s->start_cell = std::clamp(s->start_cell + d->shift, 0, d->cells - 1);
        s->end_cell = std::clamp(s->end_cell + d->shift, 0, d->cells - 1);
        link = &s->next;
    }
    return 0;
}

} // namespace

extern "C" void setup_nullcell_node(funcnode **slot, pe_context *context, int32_t cells,
                                    int32_t shift) {
    if (shift == 0)
        return;
    auto *d = node_over<NullCell>(slot, context, FN_NULLCELL, 1, cells, BT_SETUP_BY_PARENT);
    d->shift = shift > 0 ? 1 : -1;
    d->cells = cells;
    d->node->init_fn = output_type_of_input;
    d->node->post_init_fn = share_output_records;
    d->node->line_fn = line;
}
