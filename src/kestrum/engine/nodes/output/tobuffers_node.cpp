// FN_TOBUFFERS: the first surface as twelve channel buffers: red, green, blue, hue, saturation,
// intensity, pseudo and height lines, and in buffer 8 one flag byte a cell naming the channels
// that are valid there (classes set red, green and blue and the flag 128).

#include "output_nodes.h"

#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

// Lets the merges of the first surface write straight into the channel buffers and turns their
// segment lists into the flag bytes. setup_tobufnode records in channel which buffers each input
// fills; for every line, line clears the flags, points each input at its output records, runs it,
// marks the cells of its segments and frees them. Inputs run in the order they were set up, so
// class inputs come after the channels and write over red, green and blue.
struct ToBuffers {
    funcnode *node;
    pe_context *context;
    int32_t *channel; // per input; -1: a classification input (buffers 0 to 2)
};

constexpr int32_t kFlagBuffer = 8;

// Segment ends are inclusive, and the bits are added, so a cell valid in channels 0 and 6 ends
// with 1 + 64 = 65.
void mark(uint8_t *flags, const RasterLineSeg *segs, uint8_t bit) {
    for (; segs != nullptr; segs = segs->next)
        for (int32_t i = segs->start_cell; i <= segs->end_cell; ++i)
            flags[i] |= bit;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<ToBuffers>(n);
    auto *flags = static_cast<uint8_t *>(out_line(n, kFlagBuffer)->data);
    std::memset(flags, 0, static_cast<size_t>(n->output->cells));
    for (int32_t k = 0; k < n->input_count; ++k) {
        bufinfo *in = in_buf(n, k);
        const int32_t ch = d->channel[k];
        LineRec *first = out_line(n, ch < 0 ? 0 : ch);
        // A class input fills three records, but the segments of the first stand for all three.
        if (ch < 0)
            for (int32_t i = 0; i < 3; ++i)
                in->lines[i] = out_line(n, i);
        else
            in->lines[0] = first;
        run_input(n, k);
        mark(flags, first->segs, ch < 0 ? uint8_t{128} : static_cast<uint8_t>(1u << ch));
        // Buffer 0 may be filled by the red group and by class inputs in turn; segments left in
        // its record would be marked again under the next input's bit.
        pe_free_rlsegs(d->context, &first->segs);
    }
    return 0;
}

} // namespace

extern "C" void setup_tobufnode(funcnode **slot, pe_context *c) {
    streamgroup *groups = c->surface_count > 0 ? c->raster_groups[0] : nullptr;
    streamgroup *display = c->surface_count > 0 ? c->classdisplay_groups[0] : nullptr;
    streamgroup *classes = c->surface_count > 0 ? c->class_groups[0] : nullptr;
    int32_t inputs = (display ? 1 : 0) + (classes ? 1 : 0);
    // Groups of other types get no input, and the loop below applies the same range test, so k
    // ends at inputs.
    for (const streamgroup *g = groups; g != nullptr; g = g->next)
        inputs += g->type >= Stream_Red && g->type <= Stream_Height ? 1 : 0;
    auto *d = inner_node<ToBuffers>(c, FN_TOBUFFERS, inputs);
    funcnode *n = d->node;
    // One entry more than needed keeps the request above zero when there are no inputs.
    d->channel = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * (inputs + 1)));
    int32_t k = 0;
    for (streamgroup *g = groups; g != nullptr; g = g->next) {
        if (g->type < Stream_Red || g->type > Stream_Height)
            continue;
        d->channel[k] = g->type - Stream_Red;
        funcnode *merge = nullptr;
        setup_mergestreamsnode(&merge, c, groups, g);
        setup_fninput(c, &n->inputs[k++], merge, 1, c->out_cells, CellType_Unsigned8BitInteger,
                      BT_SETUP_BY_PARENT);
    }
    const int32_t base = c->surface_count > 0 ? c->raster_group_count[0] : 0;
    if (display != nullptr) {
        d->channel[k] = -1;
        funcnode *merge = nullptr;
        setup_cdmergenode(&merge, c, CellType_Unsigned8BitInteger, base, groups, display);
        setup_fninput(c, &n->inputs[k++], merge, 3, c->out_cells, CellType_Unsigned8BitInteger,
                      BT_SETUP_BY_PARENT);
    }
    if (classes != nullptr) {
        d->channel[k] = -1;
        funcnode *merge = nullptr;
        setup_cmergenode(&merge, c, CellType_Unsigned8BitInteger, base, groups, classes, nullptr);
        setup_fninput(c, &n->inputs[k++], merge, 3, c->out_cells, CellType_Unsigned8BitInteger,
                      BT_SETUP_BY_PARENT);
    }
    n->init_fn = init_output_as<CellType_Unsigned8BitInteger>;
    n->line_fn = line;
    *slot = n;
}
