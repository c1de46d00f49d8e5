// FN_SUBSAMPLE: a dataset input that reads more cells than it delivers keeps every h-th cell of
// each band (h = cells read / cells delivered), segment by segment, so that a segment holding no
// sampled cell disappears.

#include "dsinput.h"

#include "node_support.h"
#include "resample.h"
#include "rlseg_ops.h"

#include <cmath>

using namespace kestrum::engine;

namespace {

constexpr const char *kUnit = "subsnode";

struct Subsample {
    funcnode *node;
    pe_context *context;
    int32_t out_cells;
    dsinput *input;
};

template <class T> void copy_run(const void *in, void *out, int32_t first, int32_t last, double h) {
    const auto *src = static_cast<const T *>(in);
    auto *dst = static_cast<T *>(out);
    double x = h * first;
    for (int32_t j = first; j <= last; ++j, x += h)
        dst[j] = src[static_cast<int32_t>(std::trunc(x))];
}

void copy_cells(int32_t size, const void *in, void *out, int32_t first, int32_t last, double h) {
    switch (size) {
    case 1:
        copy_run<uint8_t>(in, out, first, last, h);
        break;
    case 2:
        copy_run<uint16_t>(in, out, first, last, h);
        break;
    case 4:
        copy_run<uint32_t>(in, out, first, last, h);
        break;
    default:
        copy_run<uint64_t>(in, out, first, last, h);
        break;
    }
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Subsample>(n);
    if (int rc = run_input(n))
        return rc;
    const bufinfo *in = in_buf(n);
    if (!copyable_cell_size(in->cell_size))
        vds_processing_error(d->context, "Internal PE error: File = %s, Line = %d, Bad cell size",
                             kUnit, 256);
    const double h = d->input->cell_ratio;
    RoundTowardZero toward_zero;
    for (int32_t b = 0; b < in->count; ++b) {
        LineRec *from = in->lines[b], *to = out_line(n, b);
        move_mapped_segments(
            d->context, from, to, [&](int32_t a, int32_t z, int32_t *f, int32_t *l) {
                int32_t last = static_cast<int32_t>(std::trunc(z / h));
                while (last >= 0 && std::trunc(h * last) > z)
                    --last;
                if (last > d->out_cells - 1)
                    last = d->out_cells - 1;
                int32_t first = static_cast<int32_t>(std::trunc(a / h));
                while (std::trunc(h * first) < a)
                    ++first;
                if (first <= last)
                    copy_cells(in->cell_size, from->data, to->data, first, last, h);
                *f = first;
                *l = last;
            });
    }
    return 0;
}

} // namespace

extern "C" void setup_subsamplenode(funcnode **slot, pe_context *c, dsinput *input) {
    auto *d = node_over<Subsample>(slot, c, FN_SUBSAMPLE, input->band_count, input->cells,
                                   BT_PARENT_AUTO_ALLOCATE);
    d->out_cells = input->delivered_cells;
    d->input = input;
    d->node->init_fn = output_type_of_input;
    d->node->line_fn = line;
}
