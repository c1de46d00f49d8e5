// FN_BILINEAR_LINE_SUPERSAMPLE: bilinear magnification down the lines of reals (circular for Hue
// layers), and its variant over packed surface directions. Two input lines rotate through the
// node's own line records; a cell valid in one of them only is taken whole from the nearer line.

#include "layers.h"

#include "dsinput.h"
#include "node_support.h"
#include "resample.h"

#include "kestrum/platform/cpu_features.h"
#include "kestrum/records/algorithm.h"

#include <algorithm>
#include <cmath>

using namespace kestrum::engine;

namespace {

struct BilinearLines {
    funcnode *node;
    pe_context *context;
    dsinput *input;
    uint8_t hue;
    uint8_t directions;
    uint8_t wide; // the plain interpolation in AVX2 registers where the processor allows it
    // The output's cells are floats, rounded here as the conversion above would round the
    // doubles, which then takes itself out.
    uint8_t floats;
    int32_t in_lines;
    int32_t read_count;
    int32_t out_count;
    int32_t out_lines;
    double scale, offset;
    LineRec *previous, *current;
    RasterLineSeg *both, *previous_only, *current_only;
    // The direction variant's table: per output line the lower and upper line and the fraction.
    int32_t *lower, *upper;
    double *fraction;
};

void copy_over(const BilinearLines *d, size_t size, const LineRec *from, void *to,
               const RasterLineSeg *s) {
    if (d->floats) {
        const auto *p = static_cast<const double *>(from->data);
        auto *o = static_cast<float *>(to);
        for (; s != nullptr; s = s->next)
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
                o[i] = static_cast<float>(p[i]);
        return;
    }
    for (; s != nullptr; s = s->next)
        std::memcpy(static_cast<unsigned char *>(to) + s->start_cell * size,
                    static_cast<const unsigned char *>(from->data) + s->start_cell * size,
                    static_cast<size_t>(s->end_cell - s->start_cell + 1) * size);
}

int read_next(funcnode *n, BilinearLines *d) {
    std::swap(d->previous, d->current);
    in_buf(n)->lines[0] = d->current;
    if (int rc = run_input(n))
        return rc;
    ++d->read_count;
    pe_context *c = d->context;
    pe_free_rlsegs(c, &d->both);
    pe_free_rlsegs(c, &d->previous_only);
    pe_free_rlsegs(c, &d->current_only);
    d->both = pe_and_rlsegs(c, d->previous->segs, d->current->segs);
    d->previous_only = rlseg_diff(c, d->previous->segs, d->both);
    d->current_only = rlseg_diff(c, d->current->segs, d->both);
    return 0;
}

// The interpolation between two lines over cells first .. last: a product and a sum, never
// fused; into doubles, or rounded to floats.
template <class Out>
void blend_run(const double *p, const double *q, Out *o, int32_t first, int32_t last, double t) {
    for (int32_t i = first; i <= last; ++i)
        o[i] = static_cast<Out>(p[i] + t * (q[i] - p[i]));
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same arithmetic, four cells to a register.
template <class Out>
__attribute__((target("avx2"))) void blend_run_avx2(const double *p, const double *q, Out *o,
                                                    int32_t first, int32_t last, double t) {
    for (int32_t i = first; i <= last; ++i)
        o[i] = static_cast<Out>(p[i] + t * (q[i] - p[i]));
}
#else
template <class Out>
void blend_run_avx2(const double *p, const double *q, Out *o, int32_t first, int32_t last,
                    double t) {
    blend_run(p, q, o, first, last, t);
}
#endif

template <class Out> void interpolate_into(const BilinearLines *d, Out *o, double t) {
    const auto *p = static_cast<const double *>(d->previous->data);
    const auto *q = static_cast<const double *>(d->current->data);
    // The choice made once a line, so that the plain interpolation runs as vector code.
    const bool hue = d->hue;
    for (const RasterLineSeg *s = d->both; s != nullptr; s = s->next) {
        if (hue) {
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
                o[i] = static_cast<Out>(hue_interpolate(p[i], q[i], t));
        } else if (d->wide) {
            blend_run_avx2(p, q, o, s->start_cell, s->end_cell, t);
        } else {
            blend_run(p, q, o, s->start_cell, s->end_cell, t);
        }
    }
}

void interpolate(BilinearLines *d, void *out, double t) {
    if (d->directions) {
        const auto *p = static_cast<const uint16_t *>(d->previous->data);
        const auto *q = static_cast<const uint16_t *>(d->current->data);
        auto *o = static_cast<uint16_t *>(out);
        for (const RasterLineSeg *s = d->both; s != nullptr; s = s->next)
            for (int32_t i = s->start_cell; i <= s->end_cell; ++i)
                o[i] = direction_interpolate(p[i], q[i], t);
        return;
    }
    if (d->floats)
        interpolate_into(d, static_cast<float *>(out), t);
    else
        interpolate_into(d, static_cast<double *>(out), t);
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<BilinearLines>(n);
    pe_context *c = d->context;
    const bufinfo *ib = in_buf(n);
    if (d->previous == nullptr) {
        for (LineRec **r : {&d->previous, &d->current}) {
            *r = static_cast<LineRec *>(pe_malloc(c, sizeof(LineRec)));
            (*r)->data = pe_malloc_noclear(c, static_cast<size_t>(ib->line_bytes));
        }
    }
    const int32_t k = d->out_count++;
    int32_t y0, y1;
    double t;
    if (d->directions) {
        y0 = d->lower[k];
        y1 = d->upper[k];
        t = d->fraction[k];
    } else {
        RoundTowardZero toward_zero;
        const double y = std::max(k / d->scale + d->offset + 0.5, 0.0);
        y0 = static_cast<int32_t>(std::trunc(y));
        y1 = std::min(y0 + 1, d->in_lines + 1);
        t = y - y0;
    }
    while (d->read_count <= y1)
        if (int rc = read_next(n, d))
            return rc;
    LineRec *out = out_line(n);
    const auto size = static_cast<size_t>(ib->cell_size);
    RasterLineSeg *list;
    // An output line whose centre lies on an input line's centre (t = 0) is that line, as it is
    // for the direction variant, whose lower and upper lines are then the same: its cells that
    // are null in the next line stay valid. A centre on the edge between two lines (t = 0.5)
    // lies in the lower one, as in nearest sampling and across the line.
    const bool on_previous = y0 < y1 && t == 0;
    if (y0 >= y1) {
        list = dup_rlsegs(c, d->current->segs);
        copy_over(d, size, d->current, out->data, list);
    } else if (on_previous) {
        list = dup_rlsegs(c, d->previous->segs);
        copy_over(d, size, d->previous, out->data, list);
    } else if (t >= 0.5) {
        list = or_rlsegs(c, d->both, d->current_only);
        copy_over(d, size, d->current, out->data, d->current_only);
    } else {
        list = or_rlsegs(c, d->both, d->previous_only);
        copy_over(d, size, d->previous, out->data, d->previous_only);
    }
    if (y0 < y1 && !on_previous)
        interpolate(d, out->data, t);
    give_segments(c, out, list);
    if (d->out_count >= d->out_lines) {
        for (LineRec **r : {&d->previous, &d->current}) {
            pe_free_rlsegs(c, &(*r)->segs);
            pe_free(c, (*r)->data);
            pe_free(c, *r);
            *r = nullptr;
        }
        in_buf(n)->lines[0] = nullptr;
        pe_free_rlsegs(c, &d->both);
        pe_free_rlsegs(c, &d->previous_only);
        pe_free_rlsegs(c, &d->current_only);
        d->read_count = 0;
        d->out_count = 0;
    }
    return 0;
}

BilinearLines *make(funcnode **slot, pe_context *c, streaminfo *layer, int32_t cell_type) {
    dsinput *input = layer->ds_input;
    auto *d = node_over<BilinearLines>(slot, c, FN_BILINEAR_LINE_SUPERSAMPLE, 1, input->out_cells,
                                       BT_SETUP_BY_PARENT);
    setup_bufinfo(d->node->inputs[0].buf, cell_type);
    d->input = input;
    d->hue = layer->type == Stream_Hue ? 1 : 0;
    d->in_lines = input->in_lines;
    d->out_lines = input->out_lines;
    d->scale = input->line_scale;
    d->offset = input->line_offset;
    return d;
}

// Lines of doubles, or of floats where the parent would convert them to floats.
int init_values(funcnode *n) {
    auto *d = data_of<BilinearLines>(n);
    d->floats = tconv_target(n->parent) == CellType_IEEE4ByteReal ? 1 : 0;
    setup_bufinfo(n->output, d->floats ? CellType_IEEE4ByteReal : CellType_IEEE8ByteReal);
    return 0;
}

} // namespace

extern "C" void setup_bilinear_line_supersample_node(funcnode **slot, pe_context *c,
                                                     streaminfo *layer) {
    BilinearLines *d = make(slot, c, layer, CellType_IEEE8ByteReal);
    d->wide = kestrum::cpu::has(kestrum::cpu::Feature::avx2) ? 1 : 0;
    d->node->init_fn = init_values;
    d->node->line_fn = line;
}

extern "C" void setup_bilinear_rts_line_supersample_node(funcnode **slot, pe_context *c,
                                                         streaminfo *layer) {
    BilinearLines *d = make(slot, c, layer, CellType_Unsigned16BitInteger);
    d->directions = 1;
    const auto count = static_cast<size_t>(d->out_lines > 0 ? d->out_lines : 1);
    d->lower = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * count));
    d->upper = static_cast<int32_t *>(pe_malloc(c, sizeof(int32_t) * count));
    d->fraction = static_cast<double *>(pe_malloc(c, sizeof(double) * count));
    RoundTowardZero toward_zero;
    for (int32_t k = 0; k < d->out_lines; ++k) {
        const double y = std::max(k / d->scale + d->offset + 0.5, 0.0);
        d->lower[k] = static_cast<int32_t>(std::floor(y));
        d->upper[k] = std::min(static_cast<int32_t>(std::ceil(y)), d->in_lines + 1);
        d->fraction[k] = y - std::floor(y);
    }
    d->node->init_fn = init_output_as<CellType_Unsigned16BitInteger>;
    d->node->line_fn = line;
}
