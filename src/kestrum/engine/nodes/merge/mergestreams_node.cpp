// FN_MERGESTREAMS: the layers of one group into one line. Later layers of the group lie over
// earlier ones, or cross-fade over the overlap of two datasets (feathering); for a
// Classification group each cell holds the number of the layer that gives it the largest value.

#include "merge_nodes.h"

#include "dsinput.h"
#include "init_alg.h"
#include "later_nodes.h"
#include "layers.h"
#include "node_support.h"

#include "kestrum/engine/null_nodes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace kestrum::engine;

namespace {

// Each output line is built by walking the inputs from the last layer to the first, so a cell
// already filled belongs to a layer that lies above. Segment lists drive the work: the difference
// with the output's list gives the cells a layer is first to fill, the intersection those it has
// to share. layers_line fills the first kind and leaves or feathers the second, whereas
// classes_line lets the layers' values compete for it. setup_mergestreamsnode picks between the
// two by group type and puts the conversions on top. The other functions let callers find groups,
// replace the chain builder and read a merge's results.
struct MergeStreams {
    funcnode *node;
    pe_context *context;
    int32_t group_type;
    streaminfo **layers; // group order
    const double **value_lines;
    int32_t *class_counters;
    uint8_t plus_one;
    int32_t mosaic_type;
    int32_t line_count;
    void *scratch;
};

// A double holds each of the integer types here exactly, up to 32 bits, so reading a cell for a
// blend loses nothing. A type not listed is read as a double.
double cell_value(const void *line, int32_t type, int32_t i) {
    switch (type) {
    case CellType_Unsigned8BitInteger:
        return static_cast<const uint8_t *>(line)[i];
    case CellType_Unsigned16BitInteger:
        return static_cast<const uint16_t *>(line)[i];
    case CellType_Unsigned32BitInteger:
        return static_cast<const uint32_t *>(line)[i];
    case CellType_Signed8BitInteger:
        return static_cast<const int8_t *>(line)[i];
    case CellType_Signed16BitInteger:
        return static_cast<const int16_t *>(line)[i];
    case CellType_Signed32BitInteger:
        return static_cast<const int32_t *>(line)[i];
    case CellType_IEEE4ByteReal:
        return static_cast<const float *>(line)[i];
    default:
        return static_cast<const double *>(line)[i];
    }
}

// Unsigned types store 0 below 0 and round half up, signed ones round half away from zero,
// reals store the blend as it is.
void store_blend(void *line, int32_t type, int32_t i, double v) {
    // The two roundings differ only below zero: -2.5 gives -2 in up and -3 in away, while 2.5
    // gives 3 in both.
    const double up = std::floor(v + 0.5);
    const double away = v >= 0 ? up : std::ceil(v - 0.5);
    switch (type) {
    case CellType_Unsigned8BitInteger:
        // The limit is applied before the cast, because converting a double outside the target's
        // range is undefined in C++.
        static_cast<uint8_t *>(line)[i] = static_cast<uint8_t>(v < 0 ? 0 : std::min(up, 255.0));
        break;
    case CellType_Unsigned16BitInteger:
        static_cast<uint16_t *>(line)[i] = static_cast<uint16_t>(v < 0 ? 0 : std::min(up, 65535.0));
        break;
    case CellType_Unsigned32BitInteger:
        static_cast<uint32_t *>(line)[i] =
            static_cast<uint32_t>(v < 0 ? 0 : std::min(up, 4294967295.0));
        break;
    case CellType_Signed8BitInteger:
        static_cast<int8_t *>(line)[i] = static_cast<int8_t>(std::clamp(away, -128.0, 127.0));
        break;
    case CellType_Signed16BitInteger:
        static_cast<int16_t *>(line)[i] = static_cast<int16_t>(std::clamp(away, -32768.0, 32767.0));
        break;
    case CellType_Signed32BitInteger:
        static_cast<int32_t *>(line)[i] =
            static_cast<int32_t>(std::clamp(away, -2147483648.0, 2147483647.0));
        break;
    case CellType_IEEE4ByteReal:
        static_cast<float *>(line)[i] = static_cast<float>(v);
        break;
    default:
        static_cast<double *>(line)[i] = v;
        break;
    }
}

// The blend of new value n and old value o at column i of the overlap, the layer's extent [f, g)
// against the extent [L, R) merged so far.
struct Feather {
    // h is the first column of the overlap and W its width; D is the divisor that turns a column
    // offset into a weight.
    int32_t f, g, L, R, h, W;
    double D;

    Feather(int32_t f, int32_t g, int32_t L, int32_t R) : f(f), g(g), L(L), R(R) {
        h = std::max(L, f);
        W = std::min(R, g) - h;
        D = W + 1;
        // When exactly one edge coincides, the weights run between a half and nearly one or zero
        // instead of over the full range, so the same number of steps needs twice the divisor.
        if ((f == L) != (g == R))
            D *= 2;
    }

    double blend(int32_t i, double n, double o) const {
        const double d = i - h;
        // With old [0, 100) and new [60, 160), h is 60, W is 40 and D is 41. At column 60 a is
        // 1/41 and b is 40/41; at column 99 they have changed places. Whenever D is W + 1 the two
        // add up to 1.
        const double a = (d + 1) / D, b = (W - d) / D;
        if (f == L && g == R)
            return (o + n) / 2;
        // Shared left edge with the old extent running on: the new value starts at one half and
        // fades out to the right. For old [0, 100) and new [0, 40), D is 82, and the new weight
        // falls from 0.5 at column 0 to 2/82 at column 39.
        if (f == L && g < R)
            return (0.5 - d / D) * n + ((d + W + 1) / D) * o;
        // Here the new extent runs on to the right, so its weight rises from one half instead.
        if (f == L)
            return ((d + W + 1) / D) * n + (0.5 - d / D) * o;
        // Shared right edge with the new extent starting first: its weight falls from nearly one
        // to just over one half.
        if (f < L && g == R)
            return (b + 0.5) * n + a * o;
        // The old extent starts first, so the new weight rises from near zero to just under one
        // half at the shared edge.
        if (g == R)
            return a * n + (b + 0.5) * o;
        // The new extent lies inside the old, so its weight rises to the middle and falls again.
        // For old [0, 100) and new [40, 60) it goes from 1/21 to 10/21 and back to 1/21.
        if (f > L && g < R)
            return d < W / 2.0 ? a * n + b * o : b * n + a * o;
        if (f < L && g > R)
            return d < W / 2.0 ? b * n + a * o : a * n + b * o;
        // Partial overlap: each side keeps the greater weight near the edge where it continues
        // alone.
        if (f < L)
            return b * n + a * o;
        return a * n + b * o;
    }
};

// Gives the dataset's extent in output columns, which may begin left of column 0. With
// out_first_cell 10, first_cell 4, cell_scale 2.5 and a width of 100, f is 10 - 10 = 0 and g is
// 250. Without a header the extent is empty.
void extent_of(const dsinput *d, int32_t *f, int32_t *g) {
    const int32_t width = d->header != nullptr ? d->header->rasterinfo.NrOfCellsPerLine : 0;
    *f = d->out_first_cell - static_cast<int32_t>(std::trunc(d->first_cell * d->cell_scale));
    *g = *f + static_cast<int32_t>(std::trunc(width * d->cell_scale));
}

int layers_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<MergeStreams>(n);
    pe_context *c = d->context;
    LineRec *out = out_line(n);
    const int32_t out_type = n->output->cell_type;
    pe_free_rlsegs(c, &out->segs);
    int32_t L = 0, R = 0;
    for (int32_t k = n->input_count - 1; k >= 0; --k) {
        LineRec *layer_line = in_buf(n, k)->lines[0];
        // The layers share one scratch line, so a layer's cells must be converted or blended
        // before the next input runs.
        layer_line->data = d->scratch;
        run_input(n, k);
        const dsinput *input = d->layers[k]->ds_input;
        int32_t f = 0, g = 0;
        if (input != nullptr)
            extent_of(input, &f, &g);
        const bool had_cells = out->segs != nullptr;
        RasterLineSeg *fresh = nullptr, *overlap = nullptr;
        if (had_cells) {
            fresh = rlseg_diff(c, layer_line->segs, out->segs);
            // The overlap has to be taken before the fresh cells join out->segs; afterwards it
            // would cover the whole layer.
            if (d->mosaic_type == MosaicType_Feather)
                overlap = pe_and_rlsegs(c, out->segs, layer_line->segs);
            pe_free_rlsegs(c, &layer_line->segs);
        } else {
            // The first layer with cells has nothing to be compared with, so its list is moved
            // instead of copied and its extent starts the merged one.
            fresh = layer_line->segs;
            layer_line->segs = nullptr;
            if (fresh != nullptr) {
                L = f;
                R = g;
            }
        }
        give_segments(c, out, or_rlsegs(c, out->segs, fresh));
        const int32_t in_type = in_buf(n, k)->cell_type;
        // Only the fresh runs are copied. In the overlap the output keeps the upper layer's value
        // unless the feathering below changes it.
        convtype(fresh, d->scratch, in_type, out->data, out_type);
        if (overlap != nullptr && input != nullptr && !input->no_input) {
            const Feather feather(f, g, L, R);
            for (const RasterLineSeg *s = overlap; s != nullptr; s = s->next)
                for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
                    store_blend(out->data, out_type, i,
                                feather.blend(i, cell_value(d->scratch, in_type, i),
                                              cell_value(out->data, out_type, i)));
        }
        // Widening waits until after the blend, which needs the extent without this layer. [0,
        // 100) followed by [60, 160) leaves [0, 160) for the next layer.
        if (fresh != nullptr && had_cells) {
            L = std::min(L, f);
            R = std::max(R, g);
        }
        pe_free_rlsegs(c, &fresh);
        pe_free_rlsegs(c, &overlap);
    }
    ++d->line_count;
    return 0;
}

int classes_line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<MergeStreams>(n);
    pe_context *c = d->context;
    // All layers run before any comparison, since a cell's current winner may be any layer visited
    // so far and its values must still be there.
    for (int32_t k = 0; k < n->input_count; ++k)
        run_input(n, k);
    LineRec *out = out_line(n);
    auto *classes = static_cast<uint8_t *>(out->data);
    pe_free_rlsegs(c, &out->segs);
    for (int32_t k = n->input_count - 1; k >= 0; --k) {
        LineRec *layer_line = in_buf(n, k)->lines[0];
        const auto *values = static_cast<const double *>(layer_line->data);
        d->value_lines[k] = values;
        RasterLineSeg *fresh = rlseg_diff(c, layer_line->segs, out->segs);
        RasterLineSeg *contest = pe_and_rlsegs(c, out->segs, layer_line->segs);
        pe_free_rlsegs(c, &layer_line->segs);
        give_segments(c, out, or_rlsegs(c, out->segs, fresh));
        const auto mine = static_cast<uint8_t>(k);
        for (const RasterLineSeg *s = fresh; s != nullptr; s = s->next)
            std::memset(classes + s->start_cell, mine,
                        static_cast<size_t>(s->end_cell - s->start_cell + 1));
        // Strictly greater, so a tie stays with the later layer: values 5, 7 and 7 in layers 0, 1
        // and 2 give class 2. classes[i] names a layer already visited, whose value_lines entry
        // was set for this line.
        for (const RasterLineSeg *s = contest; s != nullptr; s = s->next)
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
                if (values[i] > d->value_lines[classes[i]][i])
                    classes[i] = mine;
        pe_free_rlsegs(c, &fresh);
        pe_free_rlsegs(c, &contest);
    }
    // Counting comes before the shift by one, so that counter k belongs to layer k. The counts add
    // up from line to line.
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next)
        for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
            ++d->class_counters[classes[i]];
    // After the shift the first layer is stored as 1, which keeps its cells apart from the 0
    // passed as fill for this group type.
    if (d->plus_one)
        for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next)
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
                ++classes[i];
    ++d->line_count;
    return 0;
}

int init(funcnode *n) {
    auto *d = data_of<MergeStreams>(n);
    if (d->group_type == Stream_Classification) {
        setup_bufinfo(n->output, CellType_Unsigned8BitInteger);
        return 0;
    }
    setup_bufinfo(n->output, in_buf(n, 0)->cell_type);
    // The scratch line serves inputs of different types, so it is sized for the largest cell: 1000
    // cells with inputs of 1, 4 and 8 bytes need 8000 bytes.
    int32_t widest = 1;
    for (int32_t k = 0; k < n->input_count; ++k)
        widest = std::max(widest, in_buf(n, k)->cell_size);
    d->scratch = pe_malloc(d->context, static_cast<size_t>(n->output->cells) * widest);
    return 0;
}

} // namespace

namespace kestrum::engine {

namespace {
std::atomic<LayerChainFn> g_layer_chain{setup_streamnodes};
}

// Null brings back setup_streamnodes, so the stored pointer is never null when build_layer_chain
// calls it. The returned builder can be passed in again to undo the change.
LayerChainFn set_layer_chain_builder(LayerChainFn builder) {
    return g_layer_chain.exchange(builder != nullptr ? builder : setup_streamnodes);
}

void build_layer_chain(funcnode **slot, pe_context *c, streamgroup *groups, streamgroup *group,
                       streaminfo *layer) {
    g_layer_chain.load()(slot, c, groups, group, layer);
}

Surface *surface_of_groups(const pe_context *c, const streamgroup *groups) {
    if (groups != nullptr && groups->layers != nullptr)
        return groups->layers->surface;
    return c->algorithm != nullptr ? c->algorithm->surfaces : nullptr;
}

streamgroup *find_group(streamgroup *groups, int32_t type) {
    for (streamgroup *g = groups; g != nullptr; g = g->next)
        if (g->type == type)
            return g;
    return nullptr;
}

// Pass the FN_MERGESTREAMS node itself, not the top of the chain that set-up leaves in slot. The
// counters are allocated for a Classification group only.
const int32_t *class_counters(funcnode *merge) {
    return data_of<MergeStreams>(merge)->class_counters;
}

streaminfo *const *merge_layers(funcnode *merge) {
    return data_of<MergeStreams>(merge)->layers;
}

void merge_into_input(pe_context *c, funcnode *n, int32_t input, streamgroup *groups,
                      streamgroup *group, int32_t cell_type, int32_t buffer_type) {
    funcnode *merge = nullptr;
    setup_mergestreamsnode(&merge, c, groups, group);
    setup_fninput(c, &n->inputs[input], merge, 1, c->out_cells, cell_type, buffer_type);
}

} // namespace kestrum::engine

extern "C" void setup_mergestreamsnode(funcnode **slot, pe_context *c, streamgroup *groups,
                                       streamgroup *group) {
    const bool classification = group->type == Stream_Classification;
    // A Classification group is merged even with a single layer, because its output is class
    // numbers and not the layer's values.
    if (!classification && group->count < 2) {
        build_layer_chain(slot, c, groups, group, group->layers);
        return;
    }
    const Algorithm *a = c->algorithm;
    auto *d = inner_node<MergeStreams>(c, FN_MERGESTREAMS, group->count);
    funcnode *n = d->node;
    d->group_type = group->type;
    d->mosaic_type = a->MosaicType;
    d->layers = static_cast<streaminfo **>(
        pe_malloc(c, sizeof(streaminfo *) * static_cast<size_t>(group->count)));
    const Surface *surface = group->layers != nullptr ? group->layers->surface : nullptr;
    const bool dataset_mode = surface != nullptr && surface->ColorMode == ColorMode_DATASET;
    int32_t k = 0;
    for (streaminfo *si = group->layers; si != nullptr && k < group->count; si = si->next, ++k) {
        d->layers[k] = si;
        funcnode *chain = nullptr;
        build_layer_chain(&chain, c, groups, group, si);
        // Class layers need a line each, as their values are compared side by side. Other layers
        // are given the shared scratch line by layers_line.
        setup_fninput(c, &n->inputs[k], chain, 1, c->out_cells, 0,
                      classification ? BT_PARENT_AUTO_ALLOCATE : BT_BUFFER_SETUP_BY_PARENT);
    }
    if (classification) {
        d->value_lines = static_cast<const double **>(
            pe_malloc(c, sizeof(double *) * static_cast<size_t>(group->count)));
        d->class_counters = static_cast<int32_t *>(
            pe_malloc(c, sizeof(int32_t) * static_cast<size_t>(group->count)));
        d->plus_one = dataset_mode ? 1 : 0;
    }
    n->init_fn = init;
    n->line_fn = classification ? classes_line : layers_line;
    *slot = n;
    // The conversions wrap whatever slot holds, so the merge must already be there. The type
    // conversion goes in first, which puts the null conversion on top of it.
    if (dataset_mode && c->out_cell_type != CellType_Unsigned8BitInteger)
        setup_tconvnode(slot, c, c->out_cells, c->out_cell_type);
    const double fill = group->type == Stream_Pseudo        ? a->NullColour
                        : group->type == Stream_DatasetBand ? a->NullValue
                                                            : 0.0;
    setup_nconvnode(slot, c, group, c->out_cells, fill);
}
