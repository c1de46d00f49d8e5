// FN_RGBITORGB: the colour chain of a surface (RGB, HSI or pseudocolour) with its colours'
// brightness replaced by an Intensity group where the surface has one.

#include "colour_nodes.h"

#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/colour.h"
#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

struct RgbiToRgb {
    funcnode *node;
    pe_context *context;
    uint8_t *hue, *saturation, *value;
    uint8_t colour24;
};

int post_init(funcnode *n) {
    auto *d = data_of<RgbiToRgb>(n);
    const auto cells = static_cast<size_t>(n->output->cells);
    d->hue = static_cast<uint8_t *>(pe_malloc(d->context, cells));
    d->saturation = static_cast<uint8_t *>(pe_malloc(d->context, cells));
    d->value = static_cast<uint8_t *>(pe_malloc(d->context, cells));
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<RgbiToRgb>(n);
    pe_context *c = d->context;
    uint8_t *rgb[3];
    for (int ch = 0; ch < 3; ++ch) {
        // The chain gets the output lines as its own buffers, so its colours arrive without a
        // copy. This has to happen before input 0 runs.
        in_buf(n, 0)->lines[ch] = out_line(n, ch);
        rgb[ch] = static_cast<uint8_t *>(out_line(n, ch)->data);
    }
    run_input(n, 0);
    run_input(n, 1);
    LineRec *out = out_line(n, 0);
    LineRec *intensity_line = in_buf(n, 1)->lines[0];
    RasterLineSeg *colour = out->segs, *intensity = intensity_line->segs;
    // Both lists are detached before the union replaces out->segs, because the originals are still
    // needed below and are freed at the end.
    out->segs = intensity_line->segs = nullptr;
    out->segs = or_rlsegs(c, colour, intensity);
    if (d->colour24) {
        RasterLineSeg *both = pe_and_rlsegs(c, colour, intensity);
        // Cells with intensity but no colour are set to 0, or the conversion below would read
        // whatever bytes the line holds there. With colour on 20..30 and intensity on 10..50, the
        // cleared runs are 10..19 and 31..50.
        RasterLineSeg *only = rlseg_diff(c, intensity, both);
        for (const RasterLineSeg *s = only; s != nullptr; s = s->next)
            for (int ch = 0; ch < 3; ++ch)
                std::memset(rgb[ch] + s->start_cell, 0,
                            static_cast<size_t>(s->end_cell - s->start_cell + 1));
        pe_free_rlsegs(c, &both);
        pe_free_rlsegs(c, &only);
    }
    const auto *level = static_cast<const uint8_t *>(intensity_line->data);
    // Segment ends are inclusive, so 10..19 counts 10 cells. Cells outside the intensity segments
    // keep the chain's colours unchanged.
    for (const RasterLineSeg *s = intensity; s != nullptr; s = s->next) {
        const int32_t first = s->start_cell, count = s->end_cell - s->start_cell + 1;
        rgbbufs_to_hsvbufs(rgb[0] + first, rgb[1] + first, rgb[2] + first, d->hue + first,
                           d->saturation + first, d->value + first, count);
        // The intensity level stands in for the computed value, so only hue and saturation of the
        // first conversion are used.
        hsvbufs_to_rgbbufs(d->hue + first, d->saturation + first, level + first, rgb[0] + first,
                           rgb[1] + first, rgb[2] + first, count);
    }
    pe_free_rlsegs(c, &colour);
    pe_free_rlsegs(c, &intensity);
    return 0;
}

} // namespace

extern "C" void setup_rgbitorgb_node(funcnode **slot, pe_context *c, streamgroup *groups) {
    const Surface *s = surface_of_groups(c, groups);
    funcnode *colour = nullptr;
    switch (s != nullptr ? s->ColorMode : 0) {
    case ColorMode_RGB:
        setup_rgbtorgb_node(&colour, c, groups);
        break;
    case ColorMode_HSI:
        // The HSI chain goes directly into the slot; no intensity input is added here for this
        // mode.
        setup_hsitorgb_node(slot, c, groups);
        return;
    case ColorMode_PSEUDO:
    case ColorMode_RTSHADE:
        setup_pseudotorgb_node(&colour, c, groups);
        break;
    default:
        unknown_mode(c, "rgbitorgbnode", __LINE__);
        return;
    }
    streamgroup *intensity = find_group(groups, Stream_Intensity);
    if (intensity == nullptr) {
        *slot = colour;
        return;
    }
    auto *d = inner_node<RgbiToRgb>(c, FN_RGBITORGB, 2);
    funcnode *n = d->node;
    d->colour24 = c->algorithm->Colour24Flag ? 1 : 0;
    setup_fninput(c, &n->inputs[0], colour, 3, c->out_cells, CellType_Unsigned8BitInteger,
                  BT_SETUP_BY_PARENT);
    merge_into_input(c, n, 1, groups, intensity, CellType_Unsigned8BitInteger,
                     BT_PARENT_AUTO_ALLOCATE);
    n->init_fn = init_output_as<CellType_Unsigned8BitInteger>;
    n->post_init_fn = post_init;
    n->line_fn = line;
    *slot = n;
}
