// FN_SUPERSAMPLE: nearest-neighbour magnification across a line. Each output cell takes the input
// cell under its accumulated position; each input segment covers the run of output cells that
// sample it.

#include "kestrum/engine/samples_and_bands.h"

#include "node_support.h"
#include "resample.h"
#include "rlseg_ops.h"

#include <algorithm>

using namespace kestrum::engine;

namespace {

constexpr const char *kUnit = "supersnode";

struct Supersample {
    funcnode *node;
    pe_context *context;
    int32_t in_cells;
    int32_t out_cells;
    int32_t *positions; // per output cell
    int32_t *first;     // per input cell: first output cell of its run
    int32_t *last;      // ... and last
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Supersample>(n);
    if (int rc = run_input(n))
        return rc;
    const bufinfo *ib = in_buf(n);
    if (!copyable_cell_size(ib->cell_size))
        vds_processing_error(d->context, "Internal error: File = %s, Line = %d, Bad cell size",
                             kUnit, 231);
    LineRec *in = ib->lines[0], *out = out_line(n);
    move_mapped_segments(d->context, in, out, [&](int32_t a, int32_t b, int32_t *f, int32_t *l) {
        a = std::max(a, 0);
        b = std::min(b, d->in_cells - 1);
        if (a > b)
            return;
        *f = d->first[a];
        *l = d->last[b];
        if (*f <= *l)
            pick_cells(ib->cell_size, in->data, out->data, d->positions, *f, *l);
    });
    return 0;
}

// Per input cell, the first and last output cell of the run that samples it; a cell that no
// output cell samples covers nothing (first after last).
void run_tables(int32_t *first, int32_t *last, const int32_t *positions, int32_t input_cells,
                int32_t output_cells) {
    for (int32_t k = 0; k < input_cells; ++k)
        first[k] = last[k] = -1;
    for (int32_t j = 0; j < output_cells; ++j) {
        const int32_t p = positions[j];
        if (first[p] == -1)
            first[p] = j;
        last[p] = j;
    }
    for (int32_t k = input_cells - 1; k >= 0; --k)
        if (first[k] == -1)
            first[k] = k == input_cells - 1 ? output_cells : first[k + 1];
    for (int32_t k = 0; k < input_cells; ++k)
        if (last[k] == -1)
            last[k] = k == 0 ? -1 : last[k - 1];
}

} // namespace

extern "C" void setup_supersamplenode(funcnode **slot, pe_context *c, int32_t input_cells,
                                      int32_t output_cells, double step_numerator,
                                      double step_denominator, double offset) {
    auto *d =
        node_over<Supersample>(slot, c, FN_SUPERSAMPLE, 1, input_cells, BT_PARENT_AUTO_ALLOCATE);
    d->in_cells = input_cells;
    d->out_cells = output_cells;
    const auto count = [](int32_t k) {
        return sizeof(int32_t) * static_cast<size_t>(k > 0 ? k : 1);
    };
    d->positions = static_cast<int32_t *>(pe_malloc(c, count(output_cells)));
    d->first = static_cast<int32_t *>(pe_malloc(c, count(input_cells)));
    d->last = static_cast<int32_t *>(pe_malloc(c, count(input_cells)));
    setup_sample_array(d->positions, output_cells, step_numerator, step_denominator, offset);
    for (int32_t j = 0; j < output_cells; ++j)
        d->positions[j] = std::clamp(d->positions[j], 0, std::max(input_cells - 1, 0));
    run_tables(d->first, d->last, d->positions, input_cells, output_cells);
    d->node->init_fn = output_type_of_input;
    d->node->line_fn = line;
}
