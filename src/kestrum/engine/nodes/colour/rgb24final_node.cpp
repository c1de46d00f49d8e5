// FN_RGB24FINAL: the packed final stage of a surface. Red, green and blue lines become 32-bit
// pixels at the handle's shifts, with the height byte when asked for and the background colour
// in every cell that is not valid.

#include "colour_nodes.h"

#include "layers.h"
#include "merge_nodes.h"
#include "node_support.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

// Shifts, background and remap are fixed at set-up. with_height says that input 1 exists, and
// height_byte that its values go into the pixels; a Height group can be run without being shown.
struct Rgb24Final {
    funcnode *node;
    pe_context *context;
    uint32_t background;
    int32_t red_shift, green_shift, blue_shift, height_shift;
    int32_t reserved_count;
    uint8_t remap[256];
    uint8_t height_byte;
    uint8_t with_height;
};

// Packs cells first to last, both included. The first branch is the common layout with constant
// shifts and gives the same result as the general loop: 0x12, 0x34, 0x56 become 0x00123456. With
// shifts 0, 8 and 16 the general loop gives 0x00563412.
void pack(const Rgb24Final *d, const uint8_t *r, const uint8_t *g, const uint8_t *b,
          uint32_t *pixels, int32_t first, int32_t last) {
    if (d->red_shift == 16 && d->green_shift == 8 && d->blue_shift == 0) {
        for (int32_t i = first; i <= last; ++i)
            pixels[i] = uint32_t{r[i]} << 16 | uint32_t{g[i]} << 8 | b[i];
        return;
    }
    for (int32_t i = first; i <= last; ++i)
        pixels[i] = uint32_t{b[i]} << d->blue_shift | uint32_t{g[i]} << d->green_shift |
                    uint32_t{r[i]} << d->red_shift;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Rgb24Final>(n);
    pe_context *c = d->context;
    run_input(n, 0);
    const bufinfo *colour = in_buf(n, 0);
    LineRec *out = out_line(n);
    // The segments of the first colour line stand for all three channels and pass to the output
    // here.
    give_segments(c, out, colour->lines[0]->segs);
    colour->lines[0]->segs = nullptr;
    const uint8_t *height = nullptr;
    if (d->with_height) {
        run_input(n, 1);
        LineRec *h = in_buf(n, 1)->lines[0];
        // Validity comes from the colour input alone, so the height segments are dropped and the
        // height byte is later written for every cell.
        pe_free_rlsegs(c, &h->segs);
        height = static_cast<const uint8_t *>(h->data);
    }
    auto *r = static_cast<uint8_t *>(colour->lines[0]->data);
    auto *g = static_cast<uint8_t *>(colour->lines[1]->data);
    auto *b = static_cast<uint8_t *>(colour->lines[2]->data);
    auto *pixels = static_cast<uint32_t *>(out->data);
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next) {
        // The remap changes the input's own line buffers in place, before packing. It touches
        // valid cells only, and the background colour never passes through it.
        if (d->reserved_count != 0)
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i) {
                r[i] = d->remap[r[i]];
                g[i] = d->remap[g[i]];
                b[i] = d->remap[b[i]];
            }
        pack(d, r, g, b, pixels, s->start_cell, s->end_cell);
    }
    const int32_t cells = n->output->cells;
    // The top byte of a pixel outside the segments is kept only when the height byte was just
    // written there; otherwise it would carry whatever the caller's buffer held.
    const bool heights = height != nullptr && d->height_byte;
    // This must come after pack, which assigns whole pixels and would wipe the height, and before
    // fill, which keeps the top byte. With height 0x80 at shift 24 and background 0x00203040, a
    // null cell ends as 0x80203040.
    if (heights)
        for (int32_t i = 0; i < cells; ++i)
            pixels[i] = (pixels[i] & 0x00ffffffu) | uint32_t{height[i]} << d->height_shift;
    // next is the first cell not yet covered by a segment or a fill. In a line of 10 cells with
    // segments 2-4 and 7-8, the fills are 0-1, 5-6 and 9.
    int32_t next = 0;
    auto fill = [&](int32_t first, int32_t end) {
        for (int32_t i = first; i < end; ++i)
            pixels[i] = (heights ? pixels[i] & 0xff000000u : 0u) | d->background;
    };
    for (const RasterLineSeg *s = out->segs; s != nullptr && next < cells; s = s->next) {
        fill(next, std::min(s->start_cell, cells));
        // Taking the maximum keeps next from moving back if a segment ends before an earlier one.
        next = std::max(next, s->end_cell + 1);
    }
    // Covers the tail after the last segment, or the whole line when there are no segments.
    fill(next, cells);
    return 0;
}

} // namespace

namespace kestrum::engine {

// The shifts are copied when a node is built, so the handle must have its final values before
// set-up; later changes do not reach the node.
PixelShifts pixel_shifts(const pe_context *c) {
    const VDataset *vds = c->vds;
    if (vds == nullptr)
        return {16, 8, 0, 24};
    return {vds->red_shift, vds->green_shift, vds->blue_shift, vds->height_shift};
}

} // namespace kestrum::engine

extern "C" {

uint32_t Colour24toUINT32(const VDataset *vds, uint8_t red, uint8_t green, uint8_t blue,
                          uint32_t *pixel) {
    const uint32_t p = vds == nullptr
                           ? uint32_t{red} << 16 | uint32_t{green} << 8 | blue
                           : uint32_t{red} << vds->red_shift | uint32_t{green} << vds->green_shift |
                                 uint32_t{blue} << vds->blue_shift;
    if (pixel != nullptr)
        *pixel = p;
    return p;
}

void setup_rgb24final_node(funcnode **slot, pe_context *c, streamgroup *groups) {
    const Algorithm *a = c->algorithm;
    streamgroup *height = find_group(groups, Stream_Height);
    auto *d = inner_node<Rgb24Final>(c, FN_RGB24FINAL, height != nullptr ? 2 : 1);
    funcnode *n = d->node;
    // Uses the same handle as pixel_shifts below, so the background is laid out like the packed
    // pixels.
    Colour24toUINT32(c->vds, a->BackGroundColour[0], a->BackGroundColour[1], a->BackGroundColour[2],
                     &d->background);
    const PixelShifts shifts = pixel_shifts(c);
    d->red_shift = shifts.red;
    d->green_shift = shifts.green;
    d->blue_shift = shifts.blue;
    d->height_shift = shifts.height;
    d->reserved_count = a->reserved_colour_count;
    if (d->reserved_count != 0) {
        uint8_t first[256];
        for (int i = 0; i < 256; ++i)
            first[i] = static_cast<uint8_t>(i);
        // The list passed here is 0, 1, 2 and so on, not the algorithm's ReservedColours, because
        // the remap works on channel values and not on palette entries.
        setup_rclut(d->remap, d->reserved_count, first);
    }
    d->height_byte = c->height_byte;
    funcnode *colour = nullptr;
    setup_rgbitorgb_node(&colour, c, groups);
    // The colour chain delivers three lines per call, one per channel, which line reads as
    // lines[0] to lines[2].
    setup_fninput(c, &n->inputs[0], colour, 3, c->out_cells, CellType_Unsigned8BitInteger,
                  BT_PARENT_AUTO_ALLOCATE);
    if (height != nullptr) {
        d->with_height = 1;
        merge_into_input(c, n, 1, groups, height, CellType_Unsigned8BitInteger,
                         BT_PARENT_AUTO_ALLOCATE);
    }
    set_hooks(n, init_output_as<CellType_Unsigned32BitInteger>, nullptr, line);
    *slot = n;
}

} // extern "C"
