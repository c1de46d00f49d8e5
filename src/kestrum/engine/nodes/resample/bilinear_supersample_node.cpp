// FN_BILINEAR_SUPERSAMPLE: bilinear magnification across a line of reals (circular for Hue
// layers), and its variant over packed surface directions of real-time shaded layers. The input
// line has one extra cell at each end; a cell next to a null takes its valid neighbour.

#include "layers.h"

#include "dsinput.h"
#include "node_support.h"
#include "resample.h"
#include "rlseg_ops.h"

#include "kestrum/geo/directions.h"
#include "kestrum/platform/cpu_features.h"
#include "kestrum/records/algorithm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRUM_BILINEAR_AVX2 1
#endif

using namespace kestrum::engine;

namespace {

struct Bilinear {
    funcnode *node;
    pe_context *context;
    dsinput *input;
    uint8_t hue;
    uint8_t wide; // four cells at a time (AVX2) where the processor allows it
    int32_t in_cells, out_cells;
    double scale, offset;
    uint8_t *mask; // of the extended input line, with three bytes to spare for four-byte reads
    // Of the extended input line, where the AVX2 path runs: for a valid cell the last cell of the
    // run of valid cells it lies in, -1 for a null cell.
    int32_t *run_end;
    // The direction variant's tables.
    int32_t *lower, *upper;
    double *fraction;
    int32_t *first, *last;
};

inline int32_t whole(double v) {
    return static_cast<int32_t>(std::trunc(v));
}

// The output cells whose centres lie in input cells a .. b, those with
// a <= j / scale + offset < b + 1: a run of valid input cells gives valid output cells only over
// itself, not into the null cells beside it. A centre on the edge between two cells lies in the
// right one, as in nearest sampling (the margin absorbs the rounding of the quotient).
void covered(const Bilinear *d, int32_t a, int32_t b, int32_t *first, int32_t *last) {
    const auto under = [d](int32_t j) {
        return static_cast<int32_t>(std::floor(j / d->scale + d->offset + 1e-7));
    };
    int32_t f =
        std::clamp(static_cast<int32_t>(std::ceil((a - d->offset) * d->scale)), 0, d->out_cells);
    while (f > 0 && under(f - 1) >= a)
        --f;
    while (f < d->out_cells && under(f) < a)
        ++f;
    int32_t l = std::clamp(static_cast<int32_t>(std::ceil((b + 1 - d->offset) * d->scale)) - 1, -1,
                           d->out_cells - 1);
    while (l + 1 < d->out_cells && under(l + 1) <= b)
        ++l;
    while (l >= 0 && under(l) > b)
        --l;
    *first = f;
    *last = l;
}

// The output segments of an input line's segments, and the input line's mask.
template <class Map> RasterLineSeg *map_segments(Bilinear *d, LineRec *in, Map map) {
    const int32_t extended = d->in_cells + 2;
    std::memset(d->mask, 0, static_cast<size_t>(extended));
    if (d->run_end != nullptr)
        std::memset(d->run_end, 0xff, sizeof(int32_t) * static_cast<size_t>(extended));
    SegTail out;
    for (RasterLineSeg *s = in->segs; s != nullptr; s = s->next) {
        const int32_t begin = std::max(s->start_cell, 0);
        const int32_t end = std::min(s->end_cell, extended - 1);
        if (begin <= end) {
            std::memset(d->mask + begin, 1, static_cast<size_t>(end - begin + 1));
            if (d->run_end != nullptr)
                std::fill(d->run_end + begin, d->run_end + end + 1, end);
        }
        if (s->end_cell <= 0 || s->start_cell >= d->in_cells + 1)
            continue;
        const int32_t a = std::max(s->start_cell - 1, 0);
        const int32_t b = std::min(s->end_cell - 1, d->in_cells - 1);
        int32_t first, last;
        map(a, b, &first, &last);
        if (first <= last)
            out.add(pe_create_rlseg(d->context, first, last));
    }
    RasterLineSeg *list = out.head();
    combine_rlsegs(d->context, list);
    pe_free_rlsegs(d->context, &in->segs);
    return list;
}

#if defined(KESTRUM_BILINEAR_AVX2)
// Whether the positions at + k * step, k = 0 .. n, summed step by step, are every one exact:
// step a positive power of two, at and step whole multiples of a power of two g and every sum a
// whole multiple of g below 2^52. The positions can then be computed four at a time, to the same
// bits.
bool exact_steps(double at, double step, int32_t n) {
    int exponent = 0;
    if (!(step > 0) || std::frexp(step, &exponent) != 0.5 || !std::isfinite(at))
        return false;
    double g = step; // divisions by powers of two are exact
    for (int k = 0; k < 40 && std::trunc(at / g) != at / g; ++k)
        g *= 0.5;
    const double q = at / g;
    return q == std::trunc(q) && std::fabs(q) + (n + 8.0) * (step / g) < 0x1p52;
}

// The indices of permutevar8x32 that pick, for each of four doubles, double k of a register.
__attribute__((target("avx2"))) inline __m256i pair_index(__m128i k) {
    const __m256i twice = _mm256_slli_epi64(_mm256_cvtepu32_epi64(k), 1);
    return _mm256_or_si256(twice,
                           _mm256_slli_epi64(_mm256_add_epi64(twice, _mm256_set1_epi64x(1)), 32));
}

// The part of a magnification by two (a step of 0.5) that interpolate_doubled can do, over output
// cells j .. last from position x: output cells j + 2q and j + 2q + 1 lie at x + q and
// x + 0.5 + q, in input cells a0 + q and a1 + q, at fractions that stay the same along the run.
// The groups of eight output cells that follow the first `lead` cells (a multiple of eight) and
// whose input cells all lie in the one run of valid cells, up to `top`; false for none.
struct Doubled {
    int32_t lead, groups, a0, a1;
};

bool doubled_part(const Bilinear *d, double x, int32_t j, int32_t last, int32_t top, Doubled *p) {
    const int32_t all = (last - j + 1) / 8;
    if (all == 0 || !(x >= 0 && x < top) || !exact_steps(x, 0.5, last - j + 1))
        return false;
    p->a0 = whole(x);
    p->a1 = whole(x + 0.5);
    // Group g reads input cells lo + 4g .. hi + 4g + 4; the first groups may reach into the
    // null cell before the line's first.
    const int32_t lo = std::min(p->a0, p->a1), hi = std::max(p->a0, p->a1);
    int32_t g = 0;
    while (g < all && g < 4 && d->run_end[lo + 4 * g] < hi + 4 * g + 4)
        ++g;
    if (g == all || g == 4)
        return false;
    const int32_t end = d->run_end[lo + 4 * g]; // the last cell of that run, at most `top`
    p->lead = 8 * g;
    p->groups = std::min(all - g, (end - hi - 4) / 4 - g + 1);
    return p->groups > 0;
}

// Output cells j .. j + 8 * groups - 1 of a magnification by two (as doubled_part found them):
// eight output cells take their input cells from four loads, with the plain loop's arithmetic in
// its order, and are put in order by unpacking. *x is advanced past them.
__attribute__((target("avx2"))) int32_t
interpolate_doubled(const double *src, double *dst, int32_t j, const Doubled &p, double *x) {
    const double start = *x;
    const int32_t a0 = p.a0 + p.lead / 2, a1 = p.a1 + p.lead / 2;
    const __m256d t0 = _mm256_set1_pd(start - a0), t1 = _mm256_set1_pd(start + 0.5 - a1);
    for (int32_t g = 0; g < p.groups; ++g, j += 8) {
        const double *p0 = src + a0 + 4 * g, *p1 = src + a1 + 4 * g;
        const __m256d v0 = _mm256_loadu_pd(p0), w0 = _mm256_loadu_pd(p0 + 1);
        const __m256d v1 = _mm256_loadu_pd(p1), w1 = _mm256_loadu_pd(p1 + 1);
        const __m256d even = _mm256_add_pd(v0, _mm256_mul_pd(t0, _mm256_sub_pd(w0, v0)));
        const __m256d odd = _mm256_add_pd(v1, _mm256_mul_pd(t1, _mm256_sub_pd(w1, v1)));
        // lo holds cells 0, 1, 4 and 5 of the eight, hi cells 2, 3, 6 and 7.
        const __m256d lo = _mm256_unpacklo_pd(even, odd), hi = _mm256_unpackhi_pd(even, odd);
        _mm_storeu_pd(dst + j, _mm256_castpd256_pd128(lo));
        _mm_storeu_pd(dst + j + 2, _mm256_castpd256_pd128(hi));
        _mm_storeu_pd(dst + j + 4, _mm256_extractf128_pd(lo, 1));
        _mm_storeu_pd(dst + j + 6, _mm256_extractf128_pd(hi, 1));
    }
    *x = start + 4.0 * p.groups;
    return j;
}

// Output cells j .. last of a run, four at a time, from position *x on (advanced by `step` cell
// after cell, as the plain loop advances it, and left at the first cell not done); the cell
// choices and arithmetic are the plain loop's, so the results are the same to the bit. Four cells
// whose input cells lie within four valid cells take them from one load; the others gather them
// and their mask bytes. Returns the first cell not done.
__attribute__((target("avx2"))) int32_t interpolate_fours(const Bilinear *d, const double *src,
                                                          double *dst, int32_t j, int32_t last,
                                                          double *x, double step, int32_t top) {
    const double start = *x;
    const int32_t first = j;
    double at = start;
    alignas(32) double positions[4];
    const bool exact = exact_steps(start, step, last - j + 1);
    // Exact sums when `exact`: k * step for k = 0 .. 4 is exact, step being a power of two.
    __m256d next = _mm256_add_pd(_mm256_set1_pd(start), _mm256_set_pd(3 * step, 2 * step, step, 0));
    const __m256d group = _mm256_set1_pd(4 * step);
    const bool ordered = step > 0; // positions never go back: a load covers the cells in order
    const __m128i highest = _mm_set1_epi32(top), one = _mm_set1_epi32(1);
    const __m128i low_byte = _mm_set1_epi32(0xff), zero = _mm_setzero_si128();
    const auto *mask = reinterpret_cast<const int *>(d->mask);
    for (; j + 3 <= last; j += 4) {
        __m256d xs;
        if (exact) {
            xs = next;
            next = _mm256_add_pd(next, group);
        } else {
            for (double &p : positions) {
                p = at;
                at += step;
            }
            xs = _mm256_load_pd(positions);
        }
        const __m128i i0 = _mm_min_epi32(_mm256_cvttpd_epi32(xs), highest);
        const __m128i i1 = _mm_min_epi32(_mm_add_epi32(i0, one), highest);
        const __m256d t = _mm256_sub_pd(xs, _mm256_cvtepi32_pd(i0));
        const int32_t base = _mm_cvtsi128_si32(i0), end = _mm_extract_epi32(i1, 3);
        if (ordered && base >= 0 && end - base <= 3 && base + 3 <= top && d->run_end[base] >= end) {
            const __m256 w = _mm256_castpd_ps(_mm256_loadu_pd(src + base));
            const __m128i b = _mm_set1_epi32(base);
            const __m256d v0 =
                _mm256_castps_pd(_mm256_permutevar8x32_ps(w, pair_index(_mm_sub_epi32(i0, b))));
            const __m256d v1 =
                _mm256_castps_pd(_mm256_permutevar8x32_ps(w, pair_index(_mm_sub_epi32(i1, b))));
            _mm256_storeu_pd(dst + j, _mm256_add_pd(v0, _mm256_mul_pd(t, _mm256_sub_pd(v1, v0))));
            continue;
        }
        // (The masked gather with every lane on: the same instruction, with a defined start.)
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        const __m256d v0 = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), src, i0, all, 8);
        const __m256d v1 = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), src, i1, all, 8);
        const __m256d null0 = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(
            _mm_cmpeq_epi32(_mm_and_si128(_mm_i32gather_epi32(mask, i0, 1), low_byte), zero)));
        const __m256d null1 = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(
            _mm_cmpeq_epi32(_mm_and_si128(_mm_i32gather_epi32(mask, i1, 1), low_byte), zero)));
        __m256d v = _mm256_add_pd(v0, _mm256_mul_pd(t, _mm256_sub_pd(v1, v0)));
        v = _mm256_blendv_pd(v, v0, null1);
        v = _mm256_blendv_pd(v, v1, null0);
        _mm256_storeu_pd(dst + j, v);
    }
    *x = exact ? start + (j - first) * step : at;
    return j;
}

// Output cells j .. last of a run on the widest path: a magnification by two over valid cells as
// interpolate_doubled does it, the rest four at a time. Returns the first cell not done.
__attribute__((target("avx2"))) int32_t interpolate_wide(const Bilinear *d, const double *src,
                                                         double *dst, int32_t j, int32_t last,
                                                         double *x, double step, int32_t top) {
    Doubled part;
    if (step == 0.5 && doubled_part(d, *x, j, last, top, &part)) {
        j = interpolate_fours(d, src, dst, j, j + part.lead - 1, x, step, top);
        j = interpolate_doubled(src, dst, j, part, x);
    }
    return interpolate_fours(d, src, dst, j, last, x, step, top);
}

#endif

int line_values(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Bilinear>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *in = in_buf(n)->lines[0], *out = out_line(n);
    RoundTowardZero toward_zero;
    RasterLineSeg *list = map_segments(
        d, in, [d](int32_t a, int32_t b, int32_t *f, int32_t *l) { covered(d, a, b, f, l); });
    const auto *src = static_cast<const double *>(in->data);
    auto *dst = static_cast<double *>(out->data);
    const double step = 1 / d->scale;
    const int32_t top = d->in_cells + 1;
    for (const RasterLineSeg *s = list; s != nullptr; s = s->next) {
        double x = s->start_cell / d->scale + d->offset + 0.5;
        int32_t j = s->start_cell;
#if defined(KESTRUM_BILINEAR_AVX2)
        if (d->wide && !d->hue)
            j = interpolate_wide(d, src, dst, j, s->end_cell, &x, step, top);
#endif
        for (; j <= s->end_cell; ++j, x += step) {
            const int32_t i0 = std::min(whole(x), top), i1 = std::min(i0 + 1, top);
            if (!d->mask[i0])
                dst[j] = src[i1];
            else if (!d->mask[i1])
                dst[j] = src[i0];
            else if (d->hue)
                dst[j] = hue_interpolate(src[i0], src[i1], x - i0);
            else
                dst[j] = src[i0] + (x - i0) * (src[i1] - src[i0]);
        }
    }
    give_segments(d->context, out, list);
    return 0;
}

int line_directions(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Bilinear>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *in = in_buf(n)->lines[0], *out = out_line(n);
    RasterLineSeg *list = map_segments(d, in, [d](int32_t a, int32_t b, int32_t *f, int32_t *l) {
        *f = d->first[a];
        *l = d->last[b];
    });
    const auto *src = static_cast<const uint16_t *>(in->data);
    auto *dst = static_cast<uint16_t *>(out->data);
    for (const RasterLineSeg *s = list; s != nullptr; s = s->next)
        for (int32_t j = s->start_cell; j <= s->end_cell; ++j) {
            const int32_t i0 = d->lower[j], i1 = d->upper[j];
            if (!d->mask[i0])
                dst[j] = src[i1];
            else if (!d->mask[i1])
                dst[j] = src[i0];
            else
                dst[j] = direction_interpolate(src[i0], src[i1], d->fraction[j]);
        }
    give_segments(d->context, out, list);
    return 0;
}

Bilinear *make(funcnode **slot, pe_context *c, streaminfo *layer, int32_t cell_type) {
    dsinput *input = layer->ds_input;
    auto *d = node_over<Bilinear>(slot, c, FN_BILINEAR_SUPERSAMPLE, 1, input->in_cells + 2,
                                  BT_PARENT_AUTO_ALLOCATE);
    setup_bufinfo(d->node->inputs[0].buf, cell_type);
    d->input = input;
    d->hue = layer->type == Stream_Hue ? 1 : 0;
    d->in_cells = input->in_cells;
    d->out_cells = input->out_cells;
    d->scale = input->cell_scale;
    d->offset = input->cell_offset;
    d->mask = static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(d->in_cells + 2 + 3)));
    std::memset(d->mask, 0, static_cast<size_t>(d->in_cells + 2 + 3));
    d->run_end = nullptr;
    return d;
}

} // namespace

namespace kestrum::engine {

uint16_t direction_interpolate(uint16_t p, uint16_t c, double t) {
    constexpr double pi = std::numbers::pi;
    const auto unpack = [](uint16_t v) {
        const auto *b = reinterpret_cast<const uint8_t *>(&v);
        return Polar3d{b[1] * 2 * pi / 255, b[0] * pi / 510};
    };
    const Polar3d r = interpolate_polar3d(unpack(p), unpack(c), t);
    uint16_t v = 0;
    auto *b = reinterpret_cast<uint8_t *>(&v);
    b[0] = static_cast<uint8_t>(static_cast<int32_t>(r.elevation * 510 / pi));
    b[1] = static_cast<uint8_t>(static_cast<int32_t>(r.azimuth * 255 / (2 * pi)) & 0xff);
    return v;
}

} // namespace kestrum::engine

extern "C" void setup_bilinear_supersample_node(funcnode **slot, pe_context *c, streaminfo *layer) {
    Bilinear *d = make(slot, c, layer, CellType_IEEE8ByteReal);
    d->wide = kestrum::cpu::has(kestrum::cpu::Feature::avx2) ? 1 : 0;
    if (d->wide && !d->hue)
        d->run_end = static_cast<int32_t *>(
            pe_malloc(c, sizeof(int32_t) * static_cast<size_t>(d->in_cells + 2)));
    d->node->init_fn = init_output_as<CellType_IEEE8ByteReal>;
    d->node->line_fn = line_values;
}

extern "C" void setup_bilinear_rts_supersample_node(funcnode **slot, pe_context *c,
                                                    streaminfo *layer) {
    Bilinear *d = make(slot, c, layer, CellType_Unsigned16BitInteger);
    const int32_t in = d->in_cells, out = d->out_cells;
    const auto ints = [c](int32_t k) {
        return static_cast<int32_t *>(
            pe_malloc(c, sizeof(int32_t) * static_cast<size_t>(k > 0 ? k : 1)));
    };
    d->lower = ints(out);
    d->upper = ints(out);
    d->fraction = static_cast<double *>(
        pe_malloc(c, sizeof(double) * static_cast<size_t>(out > 0 ? out : 1)));
    d->first = ints(in);
    d->last = ints(in);
    RoundTowardZero toward_zero;
    double x = d->offset + 0.5;
    for (int32_t j = 0; j < out; ++j, x += 1 / d->scale) {
        const double f = std::floor(x);
        d->lower[j] = std::clamp(static_cast<int32_t>(f), 0, in + 1);
        d->upper[j] = std::clamp(static_cast<int32_t>(std::ceil(x)), 0, in + 1);
        d->fraction[j] = x - f;
    }
    for (int32_t i = 0; i < in; ++i)
        covered(d, i, i, &d->first[i], &d->last[i]);
    d->node->init_fn = init_output_as<CellType_Unsigned16BitInteger>;
    d->node->line_fn = line_directions;
}
