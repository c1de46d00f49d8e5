// FN_RGBTORGB: the Red, Green and Blue merges of a surface into three channel lines; a channel
// without a group is 0.

#include "colour_nodes.h"

#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

struct RgbToRgb {
    funcnode *node;
    pe_context *context;
    int32_t input_of[3]; // per channel its input slot, -1 without a group
    uint8_t *zero_line;
};

int post_init(funcnode *n) {
    auto *d = data_of<RgbToRgb>(n);
    d->zero_line =
        static_cast<uint8_t *>(pe_malloc(d->context, static_cast<size_t>(n->output->cells)));
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<RgbToRgb>(n);
    pe_context *c = d->context;
    for (int ch = 0; ch < 3; ++ch) {
        LineRec *out = out_line(n, ch);
        if (d->input_of[ch] >= 0) {
            // The input writes directly into its channel's output line, so all lines must be
            // assigned before the inputs run below.
            in_buf(n, d->input_of[ch])->lines[0] = out;
        } else {
            std::memcpy(out->data, d->zero_line, static_cast<size_t>(n->output->cells));
            pe_free_rlsegs(c, &out->segs);
        }
    }
    for (int32_t k = 0; k < n->input_count; ++k)
        run_input(n, k);
    RasterLineSeg *all = nullptr;
    for (int ch = 0; ch < 3; ++ch) {
        LineRec *out = out_line(n, ch);
        RasterLineSeg *widened = or_rlsegs(c, all, out->segs);
        pe_free_rlsegs(c, &all);
        pe_free_rlsegs(c, &out->segs);
        all = widened;
    }
    out_line(n, 0)->segs = all;
    return 0;
}

} // namespace

extern "C" void setup_rgbtorgb_node(funcnode **slot, pe_context *c, streamgroup *groups) {
    // The inputs are counted first because the node is created with a fixed number of them.
    int32_t inputs = 0;
    for (streamgroup *g = groups; g != nullptr; g = g->next)
        if (g->type == Stream_Red || g->type == Stream_Green || g->type == Stream_Blue)
            ++inputs;
    auto *d = inner_node<RgbToRgb>(c, FN_RGBTORGB, inputs);
    funcnode *n = d->node;
    d->input_of[0] = d->input_of[1] = d->input_of[2] = -1;
    int32_t k = 0;
    for (streamgroup *g = groups; g != nullptr; g = g->next) {
        if (g->type != Stream_Red && g->type != Stream_Green && g->type != Stream_Blue)
            continue;
        // The subtraction relies on Red, Green and Blue being consecutive stream types. With only
        // a Red and then a Blue group, input_of becomes 0, -1, 1.
        d->input_of[g->type - Stream_Red] = k;
        merge_into_input(c, n, k, groups, g, CellType_Unsigned8BitInteger, BT_SETUP_BY_PARENT);
        ++k;
    }
    n->init_fn = init_output_as<CellType_Unsigned8BitInteger>;
    n->post_init_fn = post_init;
    n->line_fn = line;
    *slot = n;
}
