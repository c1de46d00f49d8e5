// FN_LSUPERSAMPLE: nearest-neighbour magnification down the lines. A bitmap made at set-up says
// which output lines need a new input line; the others repeat the last one.

#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/engine/samples_and_bands.h"

#include "node_support.h"
#include "resample.h"

#include <vector>

using namespace kestrum::engine;

namespace {

// Set-up turns the sample position of every output line into one bit, set where the position
// differs from the line before. The line function reads one input line when its bit is set, then
// copies the cells and segments of the current input record to the output. A clear bit copies that
// record again, so it must stay intact between calls.
struct LineSupersample {
    funcnode *node;
    pe_context *context;
    int32_t out_count;
    int32_t out_lines;
    uint8_t *new_line; // one bit per output line
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<LineSupersample>(n);
    const int32_t k = d->out_count++;
    LineRec *in = in_buf(n)->lines[0], *out = out_line(n);
    if (k >= d->out_lines || (d->new_line[k >> 3] >> (k & 7) & 1) != 0)
        if (int rc = run_input(n))
            return rc;
    const size_t size = static_cast<size_t>(in_buf(n)->cell_size);
    // Copies just the cells inside segments; the other output cells are left as they were.
    for (const RasterLineSeg *s = in->segs; s != nullptr; s = s->next)
        std::memcpy(static_cast<unsigned char *>(out->data) + s->start_cell * size,
                    static_cast<const unsigned char *>(in->data) + s->start_cell * size,
                    static_cast<size_t>(s->end_cell - s->start_cell + 1) * size);
    // The list is duplicated because the next output line may need the input's own again.
    give_segments(d->context, out, dup_rlsegs(d->context, in->segs));
    return 0;
}

} // namespace

extern "C" void setup_lsupersnode(funcnode **slot, pe_context *c, int32_t cells,
                                  int32_t output_lines, double step_numerator,
                                  double step_denominator, double offset) {
    auto *d =
        node_over<LineSupersample>(slot, c, FN_LSUPERSAMPLE, 1, cells, BT_PARENT_AUTO_ALLOCATE);
    d->out_lines = output_lines > 0 ? output_lines : 0;
    d->new_line = static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(d->out_lines / 8 + 1)));
    std::vector<int32_t> positions(static_cast<size_t>(d->out_lines));
    setup_sample_array(positions.data(), d->out_lines, step_numerator, step_denominator, offset);
    for (int32_t k = 0; k < d->out_lines; ++k)
        if (k == 0 || positions[static_cast<size_t>(k)] != positions[static_cast<size_t>(k - 1)])
            d->new_line[k >> 3] = static_cast<uint8_t>(d->new_line[k >> 3] | 1 << (k & 7));
    d->node->init_fn = output_type_of_input;
    d->node->line_fn = line;
}
