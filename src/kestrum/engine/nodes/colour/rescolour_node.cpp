// FN_RESCOLOUR: moves the 8-bit values of a line off the palette entries that the algorithm
// reserves, spreading 0 to 255 in order over the free ones.

#include "later_nodes.h"
#include "node_support.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

struct ResColour {
    funcnode *node;
    pe_context *context;
    uint8_t table[256];
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<ResColour>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *out = out_line(n);
    auto *cells = static_cast<uint8_t *>(out->data);
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
            cells[i] = d->table[cells[i]];
    return 0;
}

int init(funcnode *n) {
    setup_bufinfo(n->output, CellType_Unsigned8BitInteger);
    return 0;
}

} // namespace

extern "C" void setup_rcnode(funcnode **slot, pe_context *c, int32_t cells) {
    auto *d = node_over<ResColour>(slot, c, FN_RESCOLOUR, 1, cells, BT_SETUP_BY_PARENT);
    const Algorithm *a = c->algorithm;
    setup_rclut(d->table, a->reserved_colour_count, a->ReservedColours);
    d->node->init_fn = init;
    d->node->post_init_fn = share_output_records;
    d->node->line_fn = line;
}
