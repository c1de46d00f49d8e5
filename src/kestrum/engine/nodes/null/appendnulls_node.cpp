// FN_APPENDNULLS: the canvas is smaller than the output window; the lines (or cells) beyond it are
// stippled with the null and stipple colours in a repeating pattern and stay null.

#include "kestrum/engine/null_nodes.h"

#include "later_nodes.h"
#include "node_support.h"

#include "kestrum/records/algorithm.h"

using namespace kestrum::engine;

namespace {

// Fills up the part of the output window that the canvas leaves over, either whole lines below it
// or the cells to its right, the choice being fixed at set-up. attach_appendnulls_node puts the
// node over the chain in the slot, post_init builds three ready-made pattern lines and hands the
// output record to the input, and line then runs the input or copies a pattern. Lines have to be
// asked for in order, because line_count and pattern_counter advance with the calls.
struct AppendNulls {
    funcnode *node;
    pe_context *context;
    bool pad_lines; // else cells
    int32_t real_lines, total_lines;
    int32_t first_padded_cell, padded_cells;
    void *patterns[3];
    int32_t pattern_counter;
    int32_t line_count;
};

// Dots fall on cells 0, 4, 8 of one padded line, none on the next, cells 2, 6, 10 on the third and
// none on the fourth, so neighbouring rows of dots are staggered by two cells.
constexpr int kSequence[4] = {0, 1, 2, 1};

// With shifts of 16, 8 and 0, the colour 1, 2, 3 becomes 0x010203.
uint32_t packed(const VDataset *vds, const uint8_t rgb[3]) {
    return uint32_t{rgb[0]} << vds->red_shift | uint32_t{rgb[1]} << vds->green_shift |
           uint32_t{rgb[2]} << vds->blue_shift;
}

// Pattern 0: the stipple colour in cells 0, 4, 8 ...; 1: the null colour only; 2: the stipple
// colour in cells 2, 6, 10 ...
int post_init(funcnode *n) {
    auto *d = data_of<AppendNulls>(n);
    const Algorithm *a = d->context->algorithm;
    const int32_t size = n->output->cell_size;
    // Room for the widest cell, though these are one or four bytes.
    unsigned char null_colour[8] = {}, stipple[8] = {};
    if (size == 1) {
        null_colour[0] = a->NullColour;
        stipple[0] = a->StippleColour;
    } else {
        const uint32_t background = packed(d->context->vds, a->BackGroundColour);
        const uint32_t dots = packed(d->context->vds, a->StippleColour24);
        std::memcpy(null_colour, &background, 4);
        std::memcpy(stipple, &dots, 4);
    }
    const int32_t length = d->pad_lines ? a->OutputWidth : d->padded_cells;
    for (int p = 0; p < 3; ++p) {
        d->patterns[p] = pe_malloc(d->context, static_cast<size_t>(length) * size);
        fill_cells(d->patterns[p], size, 0, length, null_colour);
        if (p != 1)
            for (int32_t c = p; c < length; c += 4)
                fill_cells(d->patterns[p], size, c, 1, stipple);
    }
    bufinfo *in = in_buf(n);
    // The input writes into the output record itself, so a canvas line needs no copy and line just
    // has to add the padding.
    in->lines[0] = out_line(n);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<AppendNulls>(n);
    LineRec *out = out_line(n);
    const int32_t size = n->output->cell_size;
    const int32_t k = d->line_count++;
    // With 3 canvas lines in a window of 5, calls 0 to 2 run the input, call 3 copies pattern 0
    // and call 4 pattern 1. The input is not run for the padded lines.
    if (d->pad_lines && k >= d->real_lines) {
        std::memcpy(out->data, d->patterns[kSequence[d->pattern_counter++ % 4]],
                    static_cast<size_t>(n->output->line_bytes));
        pe_free_rlsegs(d->context, &out->segs);
        return 0;
    }
    if (int rc = run_input(n))
        return rc;
    if (!d->pad_lines)
        std::memcpy(static_cast<unsigned char *>(out->data) +
                        static_cast<size_t>(d->first_padded_cell) * size,
                    d->patterns[kSequence[d->pattern_counter++ % 4]],
                    static_cast<size_t>(d->padded_cells) * size);
    return 0;
}

int init(funcnode *n) {
    return output_type_of_input(n);
}

} // namespace

namespace kestrum::engine {

void attach_appendnulls_node(funcnode **slot, pe_context *context) {
    const Algorithm *a = context->algorithm;
    // A canvas as large as the window leaves the chain without this node.
    if (context->out_lines == a->OutputHeight && context->out_cells == a->OutputWidth)
        return;
    auto *d = node_over<AppendNulls>(slot, context, FN_APPENDNULLS, 1, context->out_cells,
                                     BT_SETUP_BY_PARENT);
    d->pad_lines = context->out_lines < a->OutputHeight;
    d->real_lines = context->out_lines;
    d->total_lines = a->OutputHeight;
    d->first_padded_cell = context->out_cells;
    d->padded_cells = a->OutputWidth - context->out_cells;
    d->node->init_fn = init;
    d->node->post_init_fn = post_init;
    d->node->line_fn = line;
}

} // namespace kestrum::engine

extern "C" void setup_appendnulls_node(funcnode **slot, pe_context *context, int32_t vector_mode,
                                       int32_t with_links, int32_t cell_type) {
    // The chain has to be in the slot before the padding node can be put over it.
    setup_transpnode(slot, context, vector_mode, with_links, cell_type);
    attach_appendnulls_node(slot, context);
}
