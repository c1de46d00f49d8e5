// FN_LSUBSAMPLE: more input lines than output lines; output line k takes input line
// sample_cell_at(phase, ratio, k) and the lines between are read and dropped. The input writes
// straight into the output's line record.

#include "kestrum/engine/samples_and_bands.h"

#include "node_support.h"
#include "resample.h"

using namespace kestrum::engine;

namespace {

struct LineSubsample {
    funcnode *node;
    pe_context *context;
    int32_t out_lines;
    double ratio;
    double phase;
    int32_t out_count;
    int32_t in_count;
};

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<LineSubsample>(n);
    const int32_t target = sample_cell_at(d->phase, d->ratio, d->out_count);
    while (d->in_count < target) {
        if (int rc = run_input(n))
            return rc;
        pe_free_rlsegs(d->context, &in_buf(n)->lines[0]->segs);
        ++d->in_count;
    }
    if (int rc = run_input(n))
        return rc;
    ++d->in_count;
    ++d->out_count;
    return 0;
}

} // namespace

extern "C" void setup_lsubsnode(funcnode **slot, pe_context *c, int32_t cells, int32_t input_lines,
                                int32_t output_lines) {
    auto *d = node_over<LineSubsample>(slot, c, FN_LSUBSAMPLE, 1, cells, BT_SETUP_BY_PARENT);
    d->out_lines = output_lines;
    d->ratio = output_lines > 0 ? static_cast<double>(input_lines) / output_lines : 1.0;
    d->node->init_fn = output_type_of_input;
    d->node->post_init_fn = share_output_records;
    d->node->line_fn = line;
}

extern "C" void setup_lsubsnode_centred(funcnode **slot, pe_context *c, int32_t cells,
                                        int32_t input_lines, int32_t output_lines, double step,
                                        double phase) {
    setup_lsubsnode(slot, c, cells, input_lines, output_lines);
    auto *d = data_of<LineSubsample>(*slot);
    d->ratio = step;
    d->phase = phase;
}
