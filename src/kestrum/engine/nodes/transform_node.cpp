// FN_TRANSFORM: maps a layer's values through one transform and gathers the transform's input
// histogram. With look-up tables on, 8-bit input costs one table look-up a cell (none when the
// table is the identity); other input is transformed value by value (the generic path). Lines are
// worked in the output line wherever the input can write there.

#include "transform_node.h"

#include "init_alg.h"
#include "later_nodes.h"
#include "layers.h"
#include "node_support.h"
#include "transform_eval.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

using namespace kestrum::engine;

namespace {

enum Path : int32_t {
    kByteCounting,
    kByteToByte,
    kByteToDouble,
    kDoubleToByte,
    kPassThrough,
    kGeneric,
};

// 8-bit cells are counted in four sets of counters in turn, so that equal neighbouring values do
// not wait on each other's count; a histogram sums the sets.
constexpr int kCounterSets = 4;

struct TransformNode {
    funcnode *node;
    pe_context *context;
    Transform *transform;
    int32_t requested;
    const int32_t *luts_on; // the switch of the algorithm that enables look-up tables
    int32_t identity;       // whether the byte table gives every byte itself
    int32_t interval_count;
    TransInterval *intervals;
    uint8_t byte_table[256];
    uint32_t counters[kCounterSets][256];
    double double_table[256];
    double range;
    Histogram histogram;
    int16_t bins[256];
    int32_t path;
    int32_t in_type;
    LineRec in_line;      // the input's line record when it cannot write into the output line
    void *temp;           // a line of the input's type (double-to-byte, conversions)
    double *temp_doubles; // a line of doubles (conversions)
    TransformEval eval;
    // Generic path on 8-bit input: each byte's transformed value and histogram bin (-2 below the
    // input limits, -1 above) worked out once; the cells are counted by byte and the counts
    // folded into the histogram when it is asked for.
    int32_t bytes_tabled;
};

// +inf becomes the largest double, -inf and NaN the smallest positive normal one.
inline double finite(double v) {
    if (v == HUGE_VAL)
        return DBL_MAX;
    if (std::isnan(v) || v == -HUGE_VAL)
        return DBL_MIN;
    return v;
}

inline int32_t bin_of(double v, double in_min, double range) {
    if (!(range > 0))
        return 0;
    return std::clamp(static_cast<int32_t>((v - in_min) * 255 / range + 0.5), 0, 255);
}

// Counts a valid value as the double-to-byte and pass-through paths do; the table index.
inline int32_t count_value(TransformNode *d, double v) {
    Histogram &h = d->histogram;
    if (v < h.MinimumValue)
        h.MinimumValue = v;
    if (v > h.MaximumValue)
        h.MaximumValue = v;
    const Transform *t = d->transform;
    if (v < t->MinimumInputValue || std::isnan(v)) {
        ++h.CellsBelowMin;
        return 0;
    }
    if (v > t->MaximumInputValue) {
        ++h.CellsAboveMax;
        return 255;
    }
    const int32_t bin = bin_of(v, t->MinimumInputValue, d->range);
    ++h.Bins[bin];
    return bin;
}

// A cell of value v counted in the histogram's limits and in its bin: -2 below the input
// limits, -1 above them.
void count_cell(Histogram &h, double v, int32_t bin) {
    if (v < h.MinimumValue)
        h.MinimumValue = v;
    if (v > h.MaximumValue)
        h.MaximumValue = v;
    if (bin == -2)
        ++h.CellsBelowMin;
    else if (bin == -1)
        ++h.CellsAboveMax;
    else
        ++h.Bins[bin];
}

void finite_limits(Histogram &h) {
    h.MinimumValue = finite(h.MinimumValue);
    h.MaximumValue = finite(h.MaximumValue);
}

// The input's line goes into the node's own record (data at `where`); its segments pass on.
void run_into(funcnode *n, TransformNode *d, void *where) {
    d->in_line.data = where;
    in_buf(n)->lines[0] = &d->in_line;
    run_input(n);
    give_segments(d->context, out_line(n), d->in_line.segs);
    d->in_line.segs = nullptr;
}

void run_straight(funcnode *n) {
    in_buf(n)->lines[0] = out_line(n);
    run_input(n);
}

// Counts the cells [first, last] and puts each through `table` (with `Map`); eight cells at a
// time, read and written as one word, their counts spread over the sets.
template <bool Map>
void byte_cells(uint8_t *__restrict cells, int32_t first, int32_t last,
                uint32_t (*__restrict counters)[256], const uint8_t *__restrict table) {
    int32_t i = first;
    for (; i + 7 <= last; i += 8) {
        uint64_t word;
        std::memcpy(&word, cells + i, sizeof word);
        uint64_t mapped = 0;
        for (int k = 0; k < 8; ++k) {
            const auto v = static_cast<uint8_t>(word >> (8 * k));
            ++counters[k % kCounterSets][v];
            if constexpr (Map)
                mapped |= uint64_t{table[v]} << (8 * k);
        }
        if constexpr (Map)
            std::memcpy(cells + i, &mapped, sizeof mapped);
    }
    for (; i <= last; ++i) {
        const uint8_t v = cells[i];
        ++counters[0][v];
        if constexpr (Map)
            cells[i] = table[v];
    }
}

int byte_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<TransformNode>(n);
    run_straight(n);
    LineRec *out = out_line(n);
    auto *cells = static_cast<uint8_t *>(out->data);
    const bool map = d->path == kByteToByte && !d->identity;
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next) {
        const int32_t first = s->start_cell, last = s->end_cell;
        if (map)
            byte_cells<true>(cells, first, last, d->counters, d->byte_table);
        else
            byte_cells<false>(cells, first, last, d->counters, nullptr);
    }
    return 0;
}

int byte_to_double_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<TransformNode>(n);
    LineRec *out = out_line(n);
    const int32_t cells = n->output->cells;
    const auto *bytes = static_cast<const uint8_t *>(out->data) + static_cast<size_t>(cells) * 7;
    run_into(n, d, const_cast<uint8_t *>(bytes));
    auto *doubles = static_cast<double *>(out->data);
    Histogram &h = d->histogram;
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next) {
        h.NrOfCells += s->end_cell - s->start_cell + 1;
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i) {
            const uint8_t b = bytes[i]; // read before the double of cell i is written
            count_cell(h, b, d->bins[b]);
            doubles[i] = d->double_table[b];
        }
    }
    return 0;
}

// The valid values of the line as doubles: the line itself when it holds doubles, else the
// node's line of doubles converted over the segments.
const double *as_doubles(TransformNode *d, const void *line, const RasterLineSeg *segs) {
    if (d->in_type == CellType_IEEE8ByteReal)
        return static_cast<const double *>(line);
    convtype(segs, line, d->in_type, d->temp_doubles, CellType_IEEE8ByteReal);
    return d->temp_doubles;
}

int double_to_byte_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<TransformNode>(n);
    run_into(n, d, d->temp);
    LineRec *out = out_line(n);
    const double *values = as_doubles(d, d->temp, out->segs);
    auto *bytes = static_cast<uint8_t *>(out->data);
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next) {
        d->histogram.NrOfCells += s->end_cell - s->start_cell + 1;
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
            bytes[i] = d->byte_table[count_value(d, values[i])];
    }
    finite_limits(d->histogram);
    return 0;
}

int pass_through_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<TransformNode>(n);
    run_straight(n);
    LineRec *out = out_line(n);
    const double *values = as_doubles(d, out->data, out->segs);
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next) {
        d->histogram.NrOfCells += s->end_cell - s->start_cell + 1;
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
            count_value(d, values[i]);
    }
    finite_limits(d->histogram);
    return 0;
}

// The bin of a finite value (-2 below the input limits, -1 above) and the value clamped to them.
inline int32_t clamp_to_input(const TransformNode *d, double &v) {
    const double in_min = d->transform->MinimumInputValue;
    const double in_max = d->transform->MaximumInputValue;
    if (v < in_min) {
        v = in_min;
        return -2;
    }
    if (v > in_max) {
        v = in_max;
        return -1;
    }
    return bin_of(v, in_min, d->range);
}

// Counts, clamps to the input limits and transforms every valid cell, with `map` the curve.
template <class Map> void generic_cells(TransformNode *d, LineRec *out, Map map) {
    auto *values = static_cast<double *>(out->data);
    Histogram &h = d->histogram;
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next) {
        h.NrOfCells += s->end_cell - s->start_cell + 1;
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i) {
            const double seen = finite(values[i]);
            double v = seen;
            count_cell(h, seen, clamp_to_input(d, v));
            values[i] = map(v);
        }
    }
}

// The curve of the generic path, applied to a value clamped to the input limits.
template <class Fn> auto with_curve(const TransformEval &e, Fn fn) {
    switch (e.type) {
    case Transform_Linear:
        if (e.interval_count == 1) {
            const TransInterval iv = e.intervals[0];
            return fn([iv](double v) { return iv.end < v ? v : v * iv.slope + iv.intercept; });
        }
        return fn([&e](double v) {
            const int32_t i = find_interval(e.intervals, e.interval_count, v);
            return i < e.interval_count ? v * e.intervals[i].slope + e.intervals[i].intercept : v;
        });
    case Transform_Exponential:
        return fn([&e](double v) { return e.scale * std::exp(e.rate_or_shift * v) + e.offset; });
    default:
        return fn([&e](double v) { return e.scale * std::log(v + e.rate_or_shift) + e.offset; });
    }
}

// Each byte as the generic path transforms and bins it.
void table_bytes(TransformNode *d) {
    with_curve(d->eval, [d](auto map) {
        for (int b = 0; b < 256; ++b) {
            double v = b;
            d->bins[b] = static_cast<int16_t>(clamp_to_input(d, v));
            d->double_table[b] = map(v);
        }
        return 0;
    });
    d->bytes_tabled = 1;
}

// The byte counts gathered so far into the histogram, as the cell-by-cell path counts them.
void fold_byte_counts(TransformNode *d) {
    Histogram &h = d->histogram;
    for (int b = 0; b < 256; ++b) {
        uint32_t count = 0;
        for (int k = 0; k < kCounterSets; ++k) {
            count += d->counters[k][b];
            d->counters[k][b] = 0;
        }
        if (count == 0)
            continue;
        const double v = b;
        if (v < h.MinimumValue)
            h.MinimumValue = v;
        if (v > h.MaximumValue)
            h.MaximumValue = v;
        const int32_t n = static_cast<int32_t>(count);
        if (d->bins[b] == -2)
            h.CellsBelowMin += n;
        else if (d->bins[b] == -1)
            h.CellsAboveMax += n;
        else
            h.Bins[d->bins[b]] += n;
    }
}

void generic_byte_cells(TransformNode *d, LineRec *out) {
    const auto *__restrict bytes = static_cast<const uint8_t *>(d->temp);
    auto *__restrict values = static_cast<double *>(out->data);
    const double *__restrict table = d->double_table;
    uint32_t(*__restrict counters)[256] = d->counters;
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next) {
        const int32_t last = s->end_cell;
        d->histogram.NrOfCells += last - s->start_cell + 1;
        int32_t i = s->start_cell;
        for (; i + 7 <= last; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            for (int k = 0; k < 8; ++k) {
                const auto v = static_cast<uint8_t>(word >> (8 * k));
                ++counters[k % kCounterSets][v];
                values[i + k] = table[v];
            }
        }
        for (; i <= last; ++i) {
            ++counters[0][bytes[i]];
            values[i] = table[bytes[i]];
        }
    }
}

int generic_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<TransformNode>(n);
    LineRec *out = out_line(n);
    if (d->in_type == CellType_IEEE8ByteReal) {
        run_straight(n);
    } else {
        run_into(n, d, d->temp);
        if (d->bytes_tabled) {
            generic_byte_cells(d, out);
            return 0;
        }
        convtype(out->segs, d->temp, d->in_type, out->data, CellType_IEEE8ByteReal);
    }
    with_curve(d->eval, [d, out](auto map) {
        generic_cells(d, out, map);
        return 0;
    });
    return 0;
}

void start_limits(Histogram &h, bool bytes) {
    h.MinimumValue = bytes ? 255.0 : DBL_MAX;
    h.MaximumValue = bytes ? 0.0 : -DBL_MAX;
}

int init(funcnode *n) {
    auto *d = data_of<TransformNode>(n);
    const Transform *t = d->transform;
    d->in_type = in_buf(n)->cell_type;
    const bool luts = d->luts_on != nullptr && *d->luts_on != 0;
    const bool histogram_only = t->Type == Transform_HistogramOnly;
    const bool byte_in = d->in_type == CellType_Unsigned8BitInteger;
    const bool byte_out = d->requested == CellType_Unsigned8BitInteger;
    int32_t out_type = CellType_IEEE8ByteReal;
    if (luts && byte_in && histogram_only) {
        d->path = kByteCounting;
        out_type = CellType_Unsigned8BitInteger;
    } else if (luts && byte_in && byte_out) {
        d->path = kByteToByte;
        out_type = CellType_Unsigned8BitInteger;
        setup_UINT8_to_UINT8_lut(t, d->byte_table);
        d->identity = 1;
        for (int v = 0; v < 256; ++v)
            d->identity &= d->byte_table[v] == v ? 1 : 0;
    } else if (luts && byte_in) {
        d->path = kByteToDouble;
        setup_UINT8_to_double_lut(t, d->double_table);
        for (int v = 0; v < 256; ++v) {
            if (v < t->MinimumInputValue)
                d->bins[v] = -2;
            else if (v > t->MaximumInputValue)
                d->bins[v] = -1;
            else
                d->bins[v] = static_cast<int16_t>(std::clamp(
                    std::floor((v - t->MinimumInputValue) / d->range * 255 + 0.5), 0.0, 255.0));
        }
        start_limits(d->histogram, true);
    } else if (luts && !histogram_only && byte_out) {
        d->path = kDoubleToByte;
        out_type = CellType_Unsigned8BitInteger;
        setup_double_to_UINT8_lut(t, d->byte_table);
    } else if (histogram_only) {
        d->path = kPassThrough;
        out_type = d->in_type;
    } else {
        d->path = kGeneric;
        std::vector<TransInterval> storage;
        d->eval = make_transform_eval(t, storage);
        if (!storage.empty()) {
            d->interval_count = static_cast<int32_t>(storage.size());
            d->intervals = static_cast<TransInterval *>(
                pe_malloc(d->context, storage.size() * sizeof(TransInterval)));
            std::copy(storage.begin(), storage.end(), d->intervals);
        }
        d->eval.intervals = d->intervals;
        d->eval.interval_count = d->interval_count;
        if (byte_in)
            table_bytes(d);
    }
    if (d->path != kByteToDouble)
        start_limits(d->histogram, false);
    static constexpr FnLine kLines[] = {byte_line,           byte_line,         byte_to_double_line,
                                        double_to_byte_line, pass_through_line, generic_line};
    n->line_fn = kLines[d->path];
    setup_bufinfo(n->output, out_type);
    return 0;
}

// The work lines, once: a line is read each time, so none is taken per line.
int post_init(funcnode *n) {
    auto *d = data_of<TransformNode>(n);
    const bufinfo *in = in_buf(n);
    const size_t cells = static_cast<size_t>(std::max(in->cells, n->output->cells));
    const bool converts = d->in_type != CellType_IEEE8ByteReal;
    if (d->path == kDoubleToByte || (d->path == kGeneric && converts))
        d->temp = pe_malloc_noclear(d->context, cells * static_cast<size_t>(in->cell_size));
    if ((d->path == kDoubleToByte || d->path == kPassThrough) && converts)
        d->temp_doubles =
            static_cast<double *>(pe_malloc_noclear(d->context, cells * sizeof(double)));
    return 0;
}

} // namespace

namespace kestrum::engine {

Histogram *transform_node_histogram(funcnode *n) {
    auto *d = data_of<TransformNode>(n);
    if (d->path == kByteCounting || d->path == kByteToByte) {
        uint32_t counters[256];
        for (int v = 0; v < 256; ++v) {
            counters[v] = 0;
            for (int k = 0; k < kCounterSets; ++k)
                counters[v] += d->counters[k][v];
        }
        setup_hist_from_counter_array(&d->histogram, d->transform, counters, 0, 0);
    } else if (d->bytes_tabled) {
        fold_byte_counts(d);
    }
    return &d->histogram;
}

void setup_transform_node(funcnode **slot, pe_context *c, const int32_t *luts_on,
                          int32_t collect_histograms, Transform *t, int32_t cells,
                          int32_t cell_type) {
    if (t->Type == Transform_HistogramOnly && !collect_histograms)
        return;
    if (t->Type < Transform_Linear || t->Type > Transform_HistogramOnly) {
        alg_internal_error(c, "tfnode", __LINE__, "Bad transform type");
        return;
    }
    auto *d = node_over<TransformNode>(slot, c, FN_TRANSFORM, 1, cells, BT_SETUP_BY_PARENT);
    d->transform = t;
    d->requested = cell_type;
    d->luts_on = luts_on;
    d->range = t->MaximumInputValue - t->MinimumInputValue;
    d->histogram.TransformID = t->Id;
    d->node->init_fn = init;
    d->node->post_init_fn = post_init;
}

} // namespace kestrum::engine

extern "C" void setup_transformnode(funcnode **slot, pe_context *c, streamgroup *,
                                    streaminfo *layer, Transform *t, int32_t cell_type) {
    const int32_t cells =
        layer != nullptr && layer->work_cells > 0 ? layer->work_cells : c->out_cells;
    setup_transform_node(slot, c, &c->algorithm->DoOptimisation, c->algorithm->CalcHistograms, t,
                         cells, cell_type);
}
