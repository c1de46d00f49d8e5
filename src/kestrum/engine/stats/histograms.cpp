// Histograms of transform inputs as the engine gathers them: rebuilt from per-value counters,
// collected from a node tree and dumped.

#include "colour_nodes.h"
#include "transform_node.h"

#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/transforms.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/transform.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {

void setup_hist_from_counter_array(Histogram *h, const Transform *t, const uint32_t *counters,
                                   int32_t skip, int32_t skipped) {
    h->TransformID = t->Id;
    std::memset(h->Bins, 0, sizeof h->Bins);
    h->NrOfCells = h->CellsBelowMin = h->CellsAboveMax = 0;
    const double lo = t->MinimumInputValue, hi = t->MaximumInputValue;
    int first = -1, last = -1;
    for (int i = 0; i < 256; ++i) {
        if (skip && i == skipped)
            continue;
        const auto e = static_cast<int32_t>(counters[i]);
        if (e == 0)
            continue;
        if (first < 0)
            first = i;
        last = i;
        h->NrOfCells += e;
        if (i < lo) {
            h->CellsBelowMin += e;
        } else if (i > hi) {
            h->CellsAboveMax += e;
        } else {
            const double bin = hi > lo ? std::round((i - lo) / (hi - lo) * 255) : 0.0;
            h->Bins[static_cast<int>(bin)] += e;
        }
    }
    h->MinimumValue = h->NrOfCells != 0 ? first : 0.0;
    h->MaximumValue = h->NrOfCells != 0 ? last : 255.0;
}

void PE_dump_hist(const Histogram *h) {
    FILE *out = ksm_ReturnStdOut();
    std::fprintf(out, "------ Statistics for transform = %d ------\n", h->TransformID);
    std::fprintf(out, "\tMin input value: %lf\n", h->MinimumValue);
    std::fprintf(out, "\tMax input value: %lf\n", h->MaximumValue);
    std::fprintf(out, "\tNumber of cells: %d\n", h->NrOfCells);
    std::fprintf(out, "\tNumber of cells below minimum: %d\n", h->CellsBelowMin);
    std::fprintf(out, "\tNumber of cells above maximum: %d\n", h->CellsAboveMax);
    std::fputs("\tHistogram:", out);
    for (int i = 0; i < KSM_HISTOGRAM_BINS; ++i) {
        if (i % 16 == 0)
            std::fputs("\n\t\t", out);
        std::fprintf(out, "%d ", h->Bins[i]);
    }
    std::fputs("\n", out);
    std::fflush(out);
}

void collect_hist(funcnode *n, HistCollectFn function, void *user) {
    if (n == nullptr)
        return;
    if (n->kind != FN_INPUT)
        for (int32_t i = 0; i < n->input_count; ++i)
            collect_hist(n->inputs[i].node, function, user);
    Histogram *h = nullptr;
    if (n->kind == FN_TRANSFORM)
        h = kestrum::engine::transform_node_histogram(n);
    else if (n->kind == FN_OPTIM)
        h = get_optim_hist(n);
    if (h != nullptr)
        function(h, user);
}

} // extern "C"
