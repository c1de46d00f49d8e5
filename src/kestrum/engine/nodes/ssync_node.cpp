// FN_SSYNC: the top of every layer chain. It places the layer's lines in the output's lines and
// cells, fills the rest with the null value, and gives the chain below its buffers only while the
// layer has lines to deliver.

#include "init_alg.h"

#include "layers.h"
#include "node_support.h"

#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

constexpr int32_t kNullBlock = 512;

struct StreamSync {
    funcnode *node;
    pe_context *context;
    int32_t first, last, first_cell;
    double null_value;
    void *null_line;
    int32_t null_cells;
    int32_t counter;
    dsinput *input;
    bool covered; // the chain below writes every cell of the layer's part of a line
};

funcnode *below(const funcnode *n, int32_t kind) {
    funcnode *b = n != nullptr && n->input_count > 0 ? n->inputs[0].node : nullptr;
    return b != nullptr && b->kind == kind ? b : nullptr;
}

// Whether a node writes every cell of its lines' segments: a type conversion, whatever gave it
// its cells, a kernel, or a magnification down the lines (which may have taken the place of the
// conversion above them).
bool writes_its_segments(const funcnode *n) {
    return n->kind == FN_TCONV || n->kind == FN_KERNEL || n->kind == FN_BILINEAR_LINE_SUPERSAMPLE;
}

bool merged(const funcnode *n) {
    return n->parent != nullptr && n->parent->kind == FN_MERGESTREAMS;
}

int init(funcnode *n) {
    auto *d = data_of<StreamSync>(n);
    output_type_of_input(n);
    if (!merged(n)) {
        unsigned char cell[8];
        convtype1(&d->null_value, CellType_IEEE8ByteReal, cell, n->output->cell_type);
        d->null_cells = std::min(n->output->cells, kNullBlock);
        d->null_line = pe_malloc(d->context, static_cast<size_t>(d->null_cells) *
                                                 static_cast<size_t>(n->output->cell_size));
        fill_cells(d->null_line, n->output->cell_size, 0, d->null_cells, cell);
    }
    // A line given the null value outside its segments by a null conversion, over a node that
    // writes every cell of its segments: every cell is written. A null-line node between them
    // passes those lines on as they are and gives its null lines in a line of its own, which the
    // line below then fills. (Every node below has been set up by now.)
    funcnode *nulls = below(n, FN_NULLCONV);
    if (funcnode *lines = below(nulls, FN_NULLLINE))
        nulls = lines;
    const funcnode *writer =
        nulls != nullptr && nulls->input_count > 0 ? nulls->inputs[0].node : nullptr;
    d->covered = writer != nullptr && writes_its_segments(writer);
    return 0;
}

// Cells [from, to) of the line become null.
void fill_null(const StreamSync *d, unsigned char *p, size_t size, int32_t from, int32_t to) {
    for (int32_t done = from; done < to; done += d->null_cells)
        std::memcpy(p + static_cast<size_t>(done) * size, d->null_line,
                    static_cast<size_t>(std::min(d->null_cells, to - done)) * size);
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<StreamSync>(n);
    LineRec *out = out_line(n);
    const auto size = static_cast<size_t>(n->output->cell_size);
    const int32_t k = d->counter++;
    if (!merged(n)) {
        auto *p = static_cast<unsigned char *>(out->data);
        const int32_t cells = n->output->cells;
        if (d->covered && k >= d->first && k <= d->last) {
            // Only the cells beside the layer's part.
            const int32_t from = std::clamp(d->first_cell, 0, cells);
            fill_null(d, p, size, 0, from);
            fill_null(d, p, size, std::clamp(from + in_buf(n)->cells, from, cells), cells);
        } else {
            fill_null(d, p, size, 0, cells);
        }
    }
    if (k < d->first || k > d->last) {
        pe_free_rlsegs(d->context, &out->segs);
        return 0;
    }
    if (k == d->first)
        alloc_chain_buffers(d->context, n);
    LineRec *in = in_buf(n)->lines[0];
    auto *part =
        static_cast<unsigned char *>(out->data) + static_cast<size_t>(d->first_cell) * size;
    in->data = part;
    const int rc = run_input(n);
    if (d->covered && in->data != part && !merged(n)) {
        // The chain gave a line of its own (a null line): the layer's part is null.
        const int32_t cells = n->output->cells, from = std::clamp(d->first_cell, 0, cells);
        fill_null(d, static_cast<unsigned char *>(out->data), size, from,
                  std::clamp(from + in_buf(n)->cells, from, cells));
    }
    for (RasterLineSeg *s = in->segs; s != nullptr; s = s->next) {
        s->start_cell += d->first_cell;
        s->end_cell += d->first_cell;
    }
    give_segments(d->context, out, in->segs);
    in->segs = nullptr;
    if (k == d->last)
        free_chain_buffers(d->context, n);
    return rc;
}

} // namespace

extern "C" void setup_ssync_node(funcnode **slot, pe_context *c, streaminfo *layer, int32_t cells,
                                 int32_t first_line, int32_t lines, int32_t first_cell,
                                 double null_value) {
    auto *d = node_over<StreamSync>(slot, c, FN_SSYNC, 1, cells, BT_BUFFER_SETUP_BY_PARENT);
    d->first = first_line;
    d->last = first_line + lines - 1;
    d->first_cell = first_cell;
    d->null_value = null_value;
    d->input = layer ? layer->ds_input : nullptr;
    d->node->init_fn = init;
    d->node->line_fn = line;
}
