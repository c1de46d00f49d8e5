// FN_HSITORGB: hue, saturation and intensity lines to red, green and blue. Only the cells of the
// Intensity group are valid: a surface without one shows background only.

#include "colour_nodes.h"

#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/colour.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

struct HsiToRgb {
    funcnode *node;
    pe_context *context;
    int32_t input_of[3]; // hue, saturation, intensity: input slot, -1 without a group
    uint8_t *zero_line;
};

int post_init(funcnode *n) {
    auto *d = data_of<HsiToRgb>(n);
    d->zero_line =
        static_cast<uint8_t *>(pe_malloc(d->context, static_cast<size_t>(n->output->cells)));
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<HsiToRgb>(n);
    pe_context *c = d->context;
    for (int32_t k = 0; k < n->input_count; ++k)
        run_input(n, k);
    const uint8_t *channel[3];
    RasterLineSeg *valid = nullptr;
    // A channel without a group keeps zero_line. Hue and saturation segments are freed, so a cell
    // where only those two are null still counts as valid.
    for (int ch = 0; ch < 3; ++ch) {
        channel[ch] = d->zero_line;
        if (d->input_of[ch] < 0)
            continue;
        LineRec *l = in_buf(n, d->input_of[ch])->lines[0];
        channel[ch] = static_cast<const uint8_t *>(l->data);
        if (ch == 2) {
            valid = l->segs;
            // Ownership moves to the output line through give_segments; clearing the pointer keeps
            // the input record from holding the same list.
            l->segs = nullptr;
        } else {
            pe_free_rlsegs(c, &l->segs);
        }
    }
    give_segments(c, out_line(n, 0), valid);
    hsvbufs_to_rgbbufs(channel[0], channel[1], channel[2],
                       static_cast<uint8_t *>(out_line(n, 0)->data),
                       static_cast<uint8_t *>(out_line(n, 1)->data),
                       static_cast<uint8_t *>(out_line(n, 2)->data), n->output->cells);
    return 0;
}

} // namespace

extern "C" void setup_hsitorgb_node(funcnode **slot, pe_context *c, streamgroup *groups) {
    int32_t inputs = 0;
    // The groups are counted first because inner_node needs the number of inputs when it creates
    // the node.
    for (streamgroup *g = groups; g != nullptr; g = g->next)
        if (g->type == Stream_Hue || g->type == Stream_Saturation || g->type == Stream_Intensity)
            ++inputs;
    auto *d = inner_node<HsiToRgb>(c, FN_HSITORGB, inputs);
    funcnode *n = d->node;
    d->input_of[0] = d->input_of[1] = d->input_of[2] = -1;
    int32_t k = 0;
    for (streamgroup *g = groups; g != nullptr; g = g->next) {
        if (g->type != Stream_Hue && g->type != Stream_Saturation && g->type != Stream_Intensity)
            continue;
        // The subtraction relies on Stream_Hue, Stream_Saturation and Stream_Intensity being
        // consecutive in that order. Input slots follow list order instead: with Intensity listed
        // before Hue and no Saturation, input_of becomes 1, -1, 0.
        d->input_of[g->type - Stream_Hue] = k;
        merge_into_input(c, n, k, groups, g, CellType_Unsigned8BitInteger, BT_PARENT_AUTO_ALLOCATE);
        ++k;
    }
    n->init_fn = init_output_as<CellType_Unsigned8BitInteger>;
    n->post_init_fn = post_init;
    n->line_fn = line;
    *slot = n;
}
