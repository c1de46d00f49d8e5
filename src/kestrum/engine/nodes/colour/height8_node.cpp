// FN_HEIGHT8: the 8-bit final stage of a surface. The colour chain (a colour cube for RGB and HSI
// surfaces, the colour drape for the others) writes the line; a Height group is run beside it for
// its histograms, its values unused.

#include "colour_nodes.h"

#include "init_alg.h"
#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

// Input 0 is the colour chain and input 1 the Height group. The node is built only when a Height
// group exists, so line can run both without a test.
struct Height8 {
    funcnode *node;
    pe_context *context;
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Height8>(n);
    // The colour input is set up with BT_SETUP_BY_PARENT, so it must be handed this node's output
    // line before it runs. Its cells and segments then land in the output directly, with no copy.
    in_buf(n, 0)->lines[0] = out_line(n);
    run_input(n, 0);
    run_input(n, 1);
    // No later step takes over the segments of the height line, so they are released on each line.
    pe_free_rlsegs(d->context, &in_buf(n, 1)->lines[0]->segs);
    return 0;
}

} // namespace

namespace kestrum::engine {

// After a failed read the result is null and *owned stays false. Callers therefore test the
// pointer before reading entries, and the flag alone decides whether they call ef_lut.
LookUpTable *surface_lut(pe_context *c, const Surface *s, bool *owned) {
    *owned = false;
    if (s->lut != nullptr)
        return s->lut;
    LookUpTable *lut = nullptr;
    if (eg_lut_standard(&lut, s->LookupTable) != 0) {
        ef_lut(lut);
        alg_error_fatal(c, KSS_error_text());
        return nullptr;
    }
    *owned = true;
    return lut;
}

void unknown_mode(pe_context *c, const char *unit, int line) {
    alg_internal_error(c, unit, line, "Unknown mode");
}

} // namespace kestrum::engine

extern "C" void setup_height8_node(funcnode **slot, pe_context *c, streamgroup *groups) {
    const Surface *s = surface_of_groups(c, groups);
    funcnode *colour = nullptr;
    switch (s != nullptr ? s->ColorMode : 0) {
    case ColorMode_RGB:
    case ColorMode_HSI:
        setup_rgb24to8_node(&colour, c, groups);
        break;
    case ColorMode_PSEUDO:
    case ColorMode_RTSHADE:
    case ColorMode_DATASET:
        setup_pito8_node(&colour, c, groups);
        break;
    default:
        unknown_mode(c, "height8node", 58);
        return;
    }
    streamgroup *height = find_group(groups, Stream_Height);
    // With no Height group there is nothing to run beside the colour chain, so it goes into the
    // slot itself and no FN_HEIGHT8 node is made.
    if (height == nullptr) {
        *slot = colour;
        return;
    }
    funcnode *n = inner_node<Height8>(c, FN_HEIGHT8, 2)->node;
    setup_fninput(c, &n->inputs[0], colour, 1, c->out_cells, CellType_Unsigned8BitInteger,
                  BT_SETUP_BY_PARENT);
    merge_into_input(c, n, 1, groups, height, CellType_Unsigned8BitInteger,
                     BT_PARENT_AUTO_ALLOCATE);
    n->init_fn = init_output_as<CellType_Unsigned8BitInteger>;
    n->line_fn = line;
    *slot = n;
}
