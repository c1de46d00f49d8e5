// FN_ADJUSTRLSEG: of a classification layer's line of reals, only the cells above the threshold
// (the smallest output of its transform) stay valid.

#include "kestrum/engine/null_nodes.h"

#include "node_support.h"

#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

// Narrows each segment list by the values of the line itself. The node shares its output records
// with its input, so run_input leaves both the reals and their segments in the output record; line
// then rebuilds the list in cell order and leaves the cell values untouched.
struct AdjustRlseg {
    funcnode *node;
    pe_context *context;
    double threshold;
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<AdjustRlseg>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *out = out_line(n);
    RasterLineSeg *taken = out->segs;
    out->segs = nullptr;
    const auto *v = static_cast<const double *>(out->data);
    RasterLineSeg *kept = nullptr, **tail = &kept;
    for (const RasterLineSeg *s = taken; s != nullptr; s = s->next)
        for (int32_t c = s->start_cell; c <= s->end_cell;) {
            // The negated test also skips NaN cells, and a value equal to the threshold is
            // dropped. With threshold 5 and values 5, 7, 8, 3, 9 in a segment 2 to 6, the new
            // segments are 3 to 4 and 6 to 6.
            while (c <= s->end_cell && !(v[c] > d->threshold))
                ++c;
            const int32_t first = c;
            while (c <= s->end_cell && v[c] > d->threshold)
                ++c;
            if (c > first) {
                *tail = pe_create_rlseg(d->context, first, c - 1);
                tail = &(*tail)->next;
            }
        }
    pe_free_rlsegs(d->context, &taken);
    out->segs = kept;
    return 0;
}

} // namespace

extern "C" void setup_adjustrlsegnode(funcnode **slot, pe_context *context, int32_t cells,
                                      double threshold) {
    auto *d = node_over<AdjustRlseg>(slot, context, FN_ADJUSTRLSEG, 1, cells, BT_SETUP_BY_PARENT);
    d->threshold = threshold;
    set_hooks(d->node, init_output_as<CellType_IEEE8ByteReal>, share_output_records, line);
}
