// FN_PSEUDOTORGB: pseudocolour values to the red, green and blue of the surface's lookup table.

#include "colour_nodes.h"

#include "init_alg.h"
#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/null_nodes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

// One 256-entry table per output channel, filled at set-up, so line needs no access to the lookup
// table, which may already have been freed.
struct PseudoToRgb {
    funcnode *node;
    pe_context *context;
    uint8_t table[3][256];
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<PseudoToRgb>(n);
    run_input(n, 0);
    LineRec *in = in_buf(n, 0)->lines[0];
    give_segments(d->context, out_line(n, 0), in->segs);
    in->segs = nullptr;
    const auto *values = static_cast<const uint8_t *>(in->data);
    uint8_t *channel[3];
    for (int ch = 0; ch < 3; ++ch)
        channel[ch] = static_cast<uint8_t *>(out_line(n, ch)->data);
    // Only valid cells are written. Cells outside the segments keep whatever the three output
    // buffers held, so a consumer has to go by the segments.
    for (const RasterLineSeg *s = out_line(n, 0)->segs; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
            for (int ch = 0; ch < 3; ++ch)
                channel[ch][i] = d->table[ch][values[i]];
    return 0;
}

} // namespace

extern "C" void setup_pseudotorgb_node(funcnode **slot, pe_context *c, streamgroup *groups) {
    auto *d = inner_node<PseudoToRgb>(c, FN_PSEUDOTORGB, 1);
    funcnode *n = d->node;
    const Surface *s = surface_of_groups(c, groups);
    if (s == nullptr || s->LookupTable == nullptr) {
        alg_error_fatal(c, "Lookup-table not specified in algorithm");
        return;
    }
    bool owned = false;
    if (LookUpTable *lut = surface_lut(c, s, &owned)) {
        // Values are bytes, so entries past 256 could not be reached and would overrun the tables.
        const int32_t entries = std::min(lut->NrEntries, 256);
        for (int32_t i = 0; i < entries; ++i) {
            // Table colours are 16 bits wide and the high byte is kept: 51400 becomes 200.
            d->table[0][i] = static_cast<uint8_t>(lut->entries[i].red >> 8);
            d->table[1][i] = static_cast<uint8_t>(lut->entries[i].green >> 8);
            d->table[2][i] = static_cast<uint8_t>(lut->entries[i].blue >> 8);
        }
        // The entries have been copied by now, so a table read just for this node can go; one held
        // by the surface must stay.
        if (owned)
            ef_lut(lut);
    }
    funcnode *input = nullptr;
    // The node has one input in either case. Without a Pseudo group, a generator of nulls takes
    // the place of the merge, so line needs no special case.
    if (streamgroup *pseudo = find_group(groups, Stream_Pseudo))
        setup_mergestreamsnode(&input, c, groups, pseudo);
    else
        setup_gennulls_node(&input, c, CellType_Unsigned8BitInteger, 0);
    setup_fninput(c, &n->inputs[0], input, 1, c->out_cells, CellType_Unsigned8BitInteger,
                  BT_PARENT_AUTO_ALLOCATE);
    n->init_fn = init_output_as<CellType_Unsigned8BitInteger>;
    n->line_fn = line;
    *slot = n;
}
