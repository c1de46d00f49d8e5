// FN_CMERGE: paints the classes of a surface's Classification group over its colour line, each
// class in its layer's colour (a palette byte, a packed pixel or three channel bytes).

#include "merge_nodes.h"

#include "colour_nodes.h"
#include "layers.h"
#include "node_support.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

// A classification merge delivers one class byte per cell, and this node looks that byte up in
// tables with one entry per layer of the group. setup_cmergenode fills the tables and chooses
// between one input (the classes alone) and two (a base line first, then the classes). line paints
// over the base or over a background line that post_init prepared, and buffers_line writes three
// channel lines with neither. Table order must match the input order of the classification merge;
// both walk the same layer list from its head.
struct CMerge {
    funcnode *node;
    pe_context *context;
    int32_t cell_type;
    uint32_t background;
    void *background_line;
    uint8_t to_buffers;
    int32_t class_count;
    uint8_t *bytes;   // U8: one per class
    uint32_t *pixels; // U32: one per class
    uint8_t *rgb;     // channel buffers: three per class
    int32_t class_input;
};

int init(funcnode *n) {
    auto *d = data_of<CMerge>(n);
    setup_bufinfo(n->output, d->cell_type);
    return 0;
}

int post_init(funcnode *n) {
    auto *d = data_of<CMerge>(n);
    // With two inputs the base fills the output, and channel buffers get no background, so only
    // the single-input colour line needs this one.
    if (d->to_buffers || n->input_count != 1)
        return 0;
    d->background_line = pe_malloc(d->context, static_cast<size_t>(n->output->line_bytes));
    if (d->cell_type == CellType_Unsigned8BitInteger) {
        // background is a 32-bit field, so the palette value is narrowed into a byte of its own
        // first. The address of the field would give a different byte depending on the machine's
        // byte order.
        const auto b = static_cast<uint8_t>(d->background);
        fill_cells(d->background_line, 1, 0, n->output->cells, &b);
    } else {
        fill_cells(d->background_line, 4, 0, n->output->cells, &d->background);
    }
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<CMerge>(n);
    pe_context *c = d->context;
    LineRec *out = out_line(n);
    if (n->input_count == 2) {
        // The base chain draws directly into the output line, and its segments stay in out->segs
        // for the union below. The classes must come after it, since they paint over its cells.
        in_buf(n, 0)->lines[0] = out;
        run_input(n, 0);
    } else {
        std::memcpy(out->data, d->background_line, static_cast<size_t>(n->output->line_bytes));
        pe_free_rlsegs(c, &out->segs);
    }
    run_input(n, d->class_input);
    LineRec *classes_line = in_buf(n, d->class_input)->lines[0];
    const auto *classes = static_cast<const uint8_t *>(classes_line->data);
    for (const RasterLineSeg *s = classes_line->segs; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i) {
            // A class number beyond the tables falls back to entry 0: with three classes, 2 stays
            // 2 and 3 becomes 0.
            const int32_t k = classes[i] < d->class_count ? classes[i] : 0;
            if (d->cell_type == CellType_Unsigned8BitInteger)
                static_cast<uint8_t *>(out->data)[i] = d->bytes[k];
            else
                static_cast<uint32_t *>(out->data)[i] = d->pixels[k];
        }
    // The result is valid wherever the base or the classes are. The union is a separate list, so
    // the class line's own list still has to be freed afterwards.
    give_segments(c, out, or_rlsegs(c, out->segs, classes_line->segs));
    pe_free_rlsegs(c, &classes_line->segs);
    return 0;
}

int buffers_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<CMerge>(n);
    run_input(n, 0);
    LineRec *classes_line = in_buf(n, 0)->lines[0];
    const auto *classes = static_cast<const uint8_t *>(classes_line->data);
    uint8_t *channel[3];
    for (int k = 0; k < 3; ++k)
        channel[k] = static_cast<uint8_t *>(out_line(n, k)->data);
    for (const RasterLineSeg *s = classes_line->segs; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i) {
            const int32_t k = classes[i] < d->class_count ? classes[i] : 0;
            for (int ch = 0; ch < 3; ++ch)
                channel[ch][i] = d->rgb[3 * k + ch];
        }
    // There is no base to combine with, so the class list itself moves to the first channel's
    // line. The input's pointer is cleared so that the list has one owner.
    give_segments(d->context, out_line(n), classes_line->segs);
    classes_line->segs = nullptr;
    return 0;
}

} // namespace

extern "C" void setup_cmergenode(funcnode **slot, pe_context *c, int32_t cell_type,
                                 int32_t base_layer_count, streamgroup *groups,
                                 streamgroup *classification, streamgroup *class_display) {
    // Without a classification this node would add nothing, so the class-display merge, or the
    // plain colour chain it falls back to, takes its place in slot.
    if (classification == nullptr) {
        setup_cdmergenode(slot, c, cell_type, base_layer_count, groups, class_display);
        return;
    }
    const Algorithm *a = c->algorithm;
    const bool buffers = c->to_buffers != 0;
    // Buffers never get a base here. Otherwise the base is left out only when there are neither
    // base layers nor class-display layers to draw beneath the classes.
    const bool single = buffers || (base_layer_count < 1 && class_display == nullptr);
    auto *d = inner_node<CMerge>(c, FN_CMERGE, single ? 1 : 2);
    funcnode *n = d->node;
    d->to_buffers = buffers ? 1 : 0;
    d->cell_type = buffers ? CellType_Unsigned8BitInteger : cell_type;
    // The field holds a palette byte or a packed pixel, depending on the cell type; post_init
    // reads it back by the same test.
    if (d->cell_type == CellType_Unsigned8BitInteger)
        d->background = a->NullColour;
    else
        Colour24toUINT32(c->vds, a->BackGroundColour[0], a->BackGroundColour[1],
                         a->BackGroundColour[2], &d->background);
    const int32_t count = classification->count;
    d->class_count = count;
    d->bytes = static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(count) + 1));
    d->pixels = static_cast<uint32_t *>(pe_malloc(c, sizeof(uint32_t) * (count + 1)));
    d->rgb = static_cast<uint8_t *>(pe_malloc(c, 3 * static_cast<size_t>(count) + 3));
    int32_t k = 0;
    // Both bounds matter: the tables are sized by count, while the list may end sooner.
    for (const streaminfo *si = classification->layers; si != nullptr && k < count;
         si = si->next, ++k) {
        const Stream *l = si->stream;
        uint8_t rgb[3] = {0, 0, 0};
        // Only the first colour of a layer is used. A layer without colours paints black in pixels
        // and channels, and the null colour in palette bytes.
        if (l != nullptr && l->colours != nullptr && l->colour_count > 0)
            for (int ch = 0; ch < 3; ++ch)
                rgb[ch] = static_cast<uint8_t>(l->colours[ch] >> 8);
        // Channels are interleaved by class, so class 2 occupies entries 6, 7 and 8.
        for (int ch = 0; ch < 3; ++ch)
            d->rgb[3 * k + ch] = rgb[ch];
        d->bytes[k] = l != nullptr && l->colours8 != nullptr && l->colour_count > 0 ? l->colours8[0]
                                                                                    : a->NullColour;
        Colour24toUINT32(c->vds, rgb[0], rgb[1], rgb[2], &d->pixels[k]);
    }
    funcnode *class_merge = nullptr;
    setup_mergestreamsnode(&class_merge, c, groups, classification);
    if (single) {
        setup_fninput(c, &n->inputs[0], class_merge, 1, c->out_cells, CellType_Unsigned8BitInteger,
                      BT_PARENT_AUTO_ALLOCATE);
        d->class_input = 0;
    } else {
        funcnode *base = nullptr;
        // Class-display layers go into the base, so the classification is painted over them.
        setup_cdmergenode(&base, c, cell_type, base_layer_count, groups, class_display);
        setup_fninput(c, &n->inputs[0], base, 1, c->out_cells, cell_type, BT_SETUP_BY_PARENT);
        setup_fninput(c, &n->inputs[1], class_merge, 1, c->out_cells, CellType_Unsigned8BitInteger,
                      BT_PARENT_AUTO_ALLOCATE);
        d->class_input = 1;
    }
    n->init_fn = init;
    n->post_init_fn = post_init;
    n->line_fn = buffers ? buffers_line : line;
    *slot = n;
}
