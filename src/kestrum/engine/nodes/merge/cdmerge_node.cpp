// FN_CDMERGE: paints the class-display layers of a surface over its colour line, each class in
// the colour of its class region in the layer's dataset; the surface's colour chain is attached
// here as the base.

#include "merge_nodes.h"

#include "colour_nodes.h"
#include "dsinput.h"
#include "layers.h"
#include "node_support.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

// Class numbers become colours through per-layer lookup tables that are filled once at set-up, so
// painting a cell is a table read. setup_cdmergenode places the layer chains at inputs 0 to
// layer_count - 1 and the optional base after them, so one index picks both a layer's input and
// its tables. For each output line, line first puts down the base or a stored background, while
// buffers_line starts with no valid cells. Both then let paint_layers run the layers and gather
// the valid cells for the output.
struct CdMerge {
    funcnode *node;
    pe_context *context;
    int32_t cell_type;
    int32_t layer_count;
    int32_t base_input; // -1: none
    uint8_t (*bytes)[256];
    uint32_t (*pixels)[256];
    uint8_t (*rgb)[3][256];
    void *background_line;
    uint8_t to_buffers;
};

// A header on the stream wins over that of the dataset input. Null is a valid result: build_tables
// then leaves the layer's bytes and pixels at their defaults.
const DatasetHeader *header_of(const streaminfo *si) {
    if (si->stream != nullptr && si->stream->dshdr != nullptr)
        return si->stream->dshdr;
    return si->ds_input != nullptr ? si->ds_input->header : nullptr;
}

void build_tables(CdMerge *d, int32_t i, const streaminfo *si) {
    pe_context *c = d->context;
    const Algorithm *a = c->algorithm;
    uint32_t background = 0;
    Colour24toUINT32(c->vds, a->BackGroundColour[0], a->BackGroundColour[1], a->BackGroundColour[2],
                     &background);
    // A class number without a region of its own still needs a defined byte and pixel, so all 256
    // entries start at the null colour and the packed background.
    for (int v = 0; v < 256; ++v) {
        d->bytes[i][v] = a->NullColour;
        d->pixels[i][v] = background;
    }
    const DatasetHeader *h = header_of(si);
    const Stream *l = si->stream;
    int32_t next_colour = 0;
    for (const RegionInfo *r = h ? h->rasterinfo.regions : nullptr; r != nullptr; r = r->next) {
        // The tables have 256 entries, so a class number outside 0 to 255 is skipped. A skipped
        // region does not use up a palette colour either.
        if (r->Type != Region_Class || r->ClassNumber < 0 || r->ClassNumber > 255)
            continue;
        const int32_t k = r->ClassNumber;
        // Palette colours follow the order of the accepted regions, not the class number. With
        // regions of class 5, of another type and of class 2, colours8[0] goes to entry 5 and
        // colours8[1] to entry 2. Regions past colour_count keep the null colour.
        if (l != nullptr && l->colours8 != nullptr && next_colour < l->colour_count)
            d->bytes[i][k] = l->colours8[next_colour];
        ++next_colour;
        // The shift keeps the high byte of a 16-bit component: 65280 becomes 255.
        const uint8_t rgb[3] = {static_cast<uint8_t>(r->colour.Red >> 8),
                                static_cast<uint8_t>(r->colour.Green >> 8),
                                static_cast<uint8_t>(r->colour.Blue >> 8)};
        Colour24toUINT32(c->vds, rgb[0], rgb[1], rgb[2], &d->pixels[i][k]);
        for (int ch = 0; ch < 3; ++ch)
            d->rgb[i][ch][k] = rgb[ch];
    }
}

int init(funcnode *n) {
    auto *d = data_of<CdMerge>(n);
    setup_bufinfo(n->output, d->cell_type);
    return 0;
}

int post_init(funcnode *n) {
    auto *d = data_of<CdMerge>(n);
    // A base input supplies the line itself and buffers_line never copies a background, so neither
    // case needs the stored line.
    if (d->to_buffers || d->base_input >= 0)
        return 0;
    d->background_line = pe_malloc(d->context, static_cast<size_t>(n->output->line_bytes));
    if (d->cell_type == CellType_Unsigned8BitInteger)
        fill_cells(d->background_line, 1, 0, n->output->cells, &d->bytes[0][0]);
    else
        fill_cells(d->background_line, 4, 0, n->output->cells, &d->pixels[0][0]);
    return 0;
}

// Runs each class-display layer in group order and paints its valid cells (layer, cell, class);
// the running list of valid cells grows by each layer's.
template <class Paint>
RasterLineSeg *paint_layers(funcnode *n, CdMerge *d, RasterLineSeg *running, Paint paint) {
    pe_context *c = d->context;
    for (int32_t i = 0; i < d->layer_count; ++i) {
        run_input(n, i);
        LineRec *layer_line = in_buf(n, i)->lines[0];
        const auto *classes = static_cast<const uint8_t *>(layer_line->data);
        // or_rlsegs builds a new list, so the old running list must be freed here. The layer's own
        // list is still needed for painting and goes after the loop.
        RasterLineSeg *widened = or_rlsegs(c, running, layer_line->segs);
        pe_free_rlsegs(c, &running);
        running = widened;
        // Where layers overlap, the later one overwrites the earlier, so the group's last layer
        // ends on top.
        for (const RasterLineSeg *s = layer_line->segs; s != nullptr; s = s->next)
            for (int32_t k = s->start_cell; k <= s->end_cell; ++k)
                paint(i, k, classes[k]);
        pe_free_rlsegs(c, &layer_line->segs);
    }
    return running;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<CdMerge>(n);
    pe_context *c = d->context;
    LineRec *out = out_line(n);
    RasterLineSeg *running = nullptr;
    if (d->base_input >= 0) {
        // The base chain writes straight into this node's output line, which spares a copy. That
        // input has no line of its own, so it must be pointed at out before the run.
        in_buf(n, d->base_input)->lines[0] = out;
        run_input(n, d->base_input);
        running = out->segs;
        // running now owns the base's list, which paint_layers frees; a pointer left in out->segs
        // would dangle.
        out->segs = nullptr;
    } else {
        // The output may still hold the paint of the line before, so the background is copied
        // afresh. The list starts empty: background cells alone are not reported as valid.
        std::memcpy(out->data, d->background_line, static_cast<size_t>(n->output->line_bytes));
        pe_free_rlsegs(c, &out->segs);
    }
    const bool bytes = d->cell_type == CellType_Unsigned8BitInteger;
    running = paint_layers(n, d, running, [&](int32_t i, int32_t k, uint8_t cls) {
        if (bytes) {
            static_cast<uint8_t *>(out->data)[k] = d->bytes[i][cls];
        } else {
            uint32_t &pixel = static_cast<uint32_t *>(out->data)[k];
            // The top byte of the pixel below survives: 0xFF102030 painted with 0x00AABBCC gives
            // 0xFFAABBCC.
            pixel = (pixel & 0xff000000u) | (d->pixels[i][cls] & 0x00ffffffu);
        }
    });
    give_segments(c, out, running);
    return 0;
}

int buffers_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<CdMerge>(n);
    pe_context *c = d->context;
    uint8_t *channel[3];
    for (int ch = 0; ch < 3; ++ch)
        channel[ch] = static_cast<uint8_t *>(out_line(n, ch)->data);
    RasterLineSeg *running = paint_layers(n, d, nullptr, [&](int32_t i, int32_t k, uint8_t cls) {
        for (int ch = 0; ch < 3; ++ch)
            channel[ch][k] = d->rgb[i][ch][cls];
    });
    // The segment list is attached to the first channel's line only. Cells outside it were not
    // written in any channel.
    give_segments(c, out_line(n), running);
    return 0;
}

} // namespace

extern "C" void setup_cdmergenode(funcnode **slot, pe_context *c, int32_t cell_type,
                                  int32_t base_layer_count, streamgroup *groups,
                                  streamgroup *class_display) {
    const bool buffers = c->to_buffers != 0;
    // The second condition drops the base when class layers exist without base layers; that is the
    // case that uses the stored background line.
    const bool with_base = !buffers && (class_display == nullptr || base_layer_count >= 1);
    funcnode *base = nullptr;
    if (with_base) {
        if (cell_type == CellType_Unsigned8BitInteger)
            setup_height8_node(&base, c, groups);
        else
            setup_rgb24final_node(&base, c, groups);
    }
    // With nothing to paint, the caller gets the colour chain itself, or null when drawing to
    // buffers.
    if (class_display == nullptr) {
        *slot = base;
        return;
    }
    const int32_t count = class_display->count;
    auto *d = inner_node<CdMerge>(c, FN_CDMERGE, count + (with_base ? 1 : 0));
    funcnode *n = d->node;
    d->to_buffers = buffers ? 1 : 0;
    d->cell_type = buffers ? CellType_Unsigned8BitInteger : cell_type;
    d->layer_count = count;
    d->base_input = with_base ? count : -1;
    const auto layers = static_cast<size_t>(count);
    d->bytes = static_cast<uint8_t(*)[256]>(pe_malloc(c, sizeof(*d->bytes) * layers));
    d->pixels = static_cast<uint32_t(*)[256]>(pe_malloc(c, sizeof(*d->pixels) * layers));
    d->rgb = static_cast<uint8_t(*)[3][256]>(pe_malloc(c, sizeof(*d->rgb) * layers));
    int32_t i = 0;
    for (streaminfo *si = class_display->layers; si != nullptr && i < count; si = si->next, ++i) {
        build_tables(d, i, si);
        funcnode *chain = nullptr;
        build_layer_chain(&chain, c, groups, class_display, si);
        setup_fninput(c, &n->inputs[i], chain, 1, c->out_cells, CellType_Unsigned8BitInteger,
                      BT_PARENT_AUTO_ALLOCATE);
    }
    // BT_SETUP_BY_PARENT matches line, which lends this input the output line on each call.
    if (with_base)
        setup_fninput(c, &n->inputs[count], base, 1, c->out_cells, cell_type, BT_SETUP_BY_PARENT);
    n->init_fn = init;
    n->post_init_fn = post_init;
    n->line_fn = buffers ? buffers_line : line;
    *slot = n;
}
