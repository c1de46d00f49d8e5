// FN_RGB24TO8: red, green and blue lines to 8-bit indices of a colour cube laid over the palette
// entries that are not reserved.

#include "colour_nodes.h"

#include "node_support.h"

#include "kestrum/engine/colour.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::engine;

namespace {

// red, green and blue hold each channel's share of the cube position, already multiplied by its
// stride, so a cell costs three lookups and two additions before list turns the position into a
// palette entry.
struct Rgb24To8 {
    funcnode *node;
    pe_context *context;
    uint8_t list[256];
    int32_t red[256], green[256], blue[256];
    uint8_t null_colour;
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Rgb24To8>(n);
    run_input(n, 0);
    const bufinfo *colour = in_buf(n, 0);
    LineRec *out = out_line(n);
    give_segments(d->context, out, colour->lines[0]->segs);
    colour->lines[0]->segs = nullptr;
    const auto *r = static_cast<const uint8_t *>(colour->lines[0]->data);
    const auto *g = static_cast<const uint8_t *>(colour->lines[1]->data);
    const auto *b = static_cast<const uint8_t *>(colour->lines[2]->data);
    auto *index = static_cast<uint8_t *>(out->data);
    const int32_t cells = n->output->cells;
    // Null cells are converted too, since every byte has a table entry; convnulls then puts the
    // null colour outside the segments.
    for (int32_t i = 0; i < cells; ++i)
        index[i] = d->list[d->red[r[i]] + d->green[g[i]] + d->blue[b[i]]];
    convnulls(out->segs, index, cells, d->null_colour);
    return 0;
}

} // namespace

extern "C" void setup_rgb24to8_node(funcnode **slot, pe_context *c, streamgroup *groups) {
    const Algorithm *a = c->algorithm;
    auto *d = inner_node<Rgb24To8>(c, FN_RGB24TO8, 1);
    funcnode *n = d->node;
    int32_t nr = 1, ng = 1, nb = 1;
    setup_rgb8_params(d->list, &nr, &ng, &nb, a->reserved_colour_count, a->ReservedColours);
    for (int i = 0; i < 256; ++i) {
        // With 6 steps per channel, red 200 gives step 4 and 4 * 36 = 144, green 100 gives 2 * 6 =
        // 12 and blue 255 gives 5, so the position is 161. The largest is nr * ng * nb - 1, so the
        // product must not exceed 256, the size of list.
        d->red[i] = ng * nb * (i * nr / 256);
        d->green[i] = nb * (i * ng / 256);
        d->blue[i] = i * nb / 256;
    }
    d->null_colour = a->NullColour;
    funcnode *colour = nullptr;
    setup_rgbitorgb_node(&colour, c, groups);
    setup_fninput(c, &n->inputs[0], colour, 3, c->out_cells, CellType_Unsigned8BitInteger,
                  BT_PARENT_AUTO_ALLOCATE);
    n->init_fn = init_output_as<CellType_Unsigned8BitInteger>;
    n->line_fn = line;
    *slot = n;
}
