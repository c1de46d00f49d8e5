// The input cell of each output cell of a resampled line, and the tables that carry segments of
// input cells to the output cells sampled from them.

#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/engine/samples_and_bands.h"

#include "node_support.h"
#include "resample.h"
#include "rlseg_ops.h"

#include <cmath>

using namespace kestrum::engine;

namespace {

// A centre that lands on a cell boundary lands there in exact arithmetic; the product may fall a
// few ulps short of it.
constexpr double kBoundaryMargin = 1e-10;

template <class T>
void fill(T *entries, int32_t count, double numerator, double denominator, double start) {
    const double step =
        numerator == denominator || denominator == 0 ? 1.0 : numerator / denominator;
    for (int32_t i = 0; i < count; ++i)
        entries[i] = static_cast<T>(sample_cell_at(start, step, i));
}

// Whether no position is below the one before it (as a reduction's are).
bool rising(const int32_t *positions, int32_t count) {
    for (int32_t i = 1; i < count; ++i)
        if (positions[i] < positions[i - 1])
            return false;
    return true;
}

// setup_subs_lseg_luts for rising positions, one pass over the cells for each table: a cell
// sampled by several output cells takes the last of them in both tables, as there.
void rising_luts(int32_t *first, int32_t *last, const int32_t *positions, int32_t input_cells,
                 int32_t output_cells) {
    int32_t k = input_cells - 1, after = output_cells;
    for (int32_t i = output_cells - 1; i >= 0; --i) {
        const int32_t p = positions[i];
        if (p < 0)
            break;
        if (p > k) // beyond the cells, or a cell that a later output cell samples
            continue;
        for (; k > p; --k)
            first[k] = after;
        first[p] = after = i;
        k = p - 1;
    }
    for (; k >= 0; --k)
        first[k] = after;
    int32_t before = 0;
    k = 0;
    for (int32_t i = 0; i < output_cells; ++i) {
        const int32_t p = positions[i];
        if (p >= input_cells)
            break;
        if (p < 0)
            continue;
        for (; k < p; ++k)
            last[k] = before;
        last[p] = before = i; // again for each output cell that samples the same cell
        k = p + 1;
    }
    for (; k < input_cells; ++k)
        last[k] = before;
}

} // namespace

extern "C" {

int32_t sample_cell_at(double start, double step, int32_t i) {
    return static_cast<int32_t>(std::floor(start + i * step + kBoundaryMargin));
}

void setup_sample_array(int32_t *entries, int32_t count, double numerator, double denominator,
                        double start) {
    fill(entries, count, numerator, denominator, start);
}

void setup_sample_array_d(double *entries, int32_t count, double numerator, double denominator,
                          double start) {
    fill(entries, count, numerator, denominator, start);
}

void setup_subs_lseg_luts(int32_t *first, int32_t *last, const int32_t *positions,
                          int32_t input_cells, int32_t output_cells) {
    if (rising(positions, output_cells))
        return rising_luts(first, last, positions, input_cells, output_cells);
    for (int32_t k = 0; k < input_cells; ++k)
        first[k] = last[k] = -1;
    for (int32_t i = 0; i < output_cells; ++i) {
        const int32_t p = positions[i];
        if (p >= 0 && p < input_cells)
            first[p] = last[p] = i;
    }
    // The value an unsampled cell takes is carried along, not read back from the entry just
    // written.
    int32_t after = output_cells;
    for (int32_t k = input_cells - 1; k >= 0; --k) {
        if (first[k] == -1)
            first[k] = after;
        after = first[k];
    }
    int32_t before = 0;
    for (int32_t k = 0; k < input_cells; ++k) {
        if (last[k] == -1)
            last[k] = before;
        before = last[k];
    }
}

void subsample_rlsegs(pe_context *context, RasterLineSeg **output, const RasterLineSeg *input,
                      const int32_t *first, const int32_t *last) {
    // The segments of the list replaced are taken first: a line's list seldom changes in length.
    RasterLineSeg *spare = *output;
    *output = nullptr;
    SegTail out;
    for (const RasterLineSeg *s = input; s != nullptr; s = s->next) {
        const int32_t a = first[s->start_cell], b = last[s->end_cell];
        if (b < a)
            continue;
        RasterLineSeg *seg = spare;
        if (seg != nullptr) {
            spare = seg->next;
            seg->next = nullptr;
            seg->start_cell = a;
            seg->end_cell = b;
        } else {
            seg = pe_create_rlseg(context, a, b);
        }
        out.add(seg);
    }
    // Most lines keep their one segment: nothing is left over and nothing can be combined.
    if (spare != nullptr)
        pe_free_rlsegs(context, &spare);
    RasterLineSeg *list = out.head();
    if (list != nullptr && list->next != nullptr)
        combine_rlsegs(context, list);
    *output = list;
}

} // extern "C"
