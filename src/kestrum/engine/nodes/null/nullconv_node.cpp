// FN_NULLCONV: writes the null value into every cell outside the line's segments, which stay as
// they are (those cells remain null).

#include "kestrum/engine/null_nodes.h"

#include "node_support.h"

#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

struct NullConv {
    funcnode *node;
    pe_context *context;
    double null_value;
    unsigned char null_cell[8];
};

int init(funcnode *n) {
    auto *d = data_of<NullConv>(n);
    output_type_of_input(n);
    convtype1(&d->null_value, CellType_IEEE8ByteReal, d->null_cell, n->output->cell_type);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<NullConv>(n);
    // A parent that writes each input straight into a line record of its own (dataset output)
    // plugs that record in only when it asks for the line, after set-up has shared the records.
    share_output_records(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *out = out_line(n);
    const int32_t size = n->output->cell_size, cells = n->output->cells;
    int32_t next = 0;
    for (const RasterLineSeg *s = out->segs; s != nullptr && next < cells; s = s->next) {
        if (s->start_cell > next)
            fill_cells(out->data, size, next, std::min(s->start_cell, cells) - next, d->null_cell);
        next = std::max(next, s->end_cell + 1);
    }
    if (next < cells)
        fill_cells(out->data, size, next, cells - next, d->null_cell);
    return 0;
}

} // namespace

extern "C" void setup_nconvnode(funcnode **slot, pe_context *context, streamgroup *, int32_t cells,
                                double null_value) {
    auto *d = node_over<NullConv>(slot, context, FN_NULLCONV, 1, cells, BT_SETUP_BY_PARENT);
    d->null_value = null_value;
    set_hooks(d->node, init, share_output_records, line);
}
