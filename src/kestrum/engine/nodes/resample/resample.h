#pragma once
// What the resampling nodes and the in-region node share: the rounding mode under which bilinear
// sample positions are accumulated and cut, the tables that carry segments of input cells to the
// output cells sampled from them, and copying single cells by size.

#include "node_support.h"
#include "rlseg_ops.h"

#include "kestrum/util/convtype.h" // RasterLineSeg

#include <cfenv>
#include <cstdint>
#include <cstring>

struct dsinput;
struct funcnode;
struct pe_context;
struct streaminfo;

namespace kestrum::engine {

// Bilinear positions are accumulated and cut with the rounding mode toward zero, restored on
// leaving. The units that use it are built with -frounding-math so that the compiler keeps the
// order of the additions and does not fold them under the default mode.
class RoundTowardZero {
  public:
    RoundTowardZero() : saved_(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
    ~RoundTowardZero() { std::fesetround(saved_); }
    RoundTowardZero(const RoundTowardZero &) = delete;
    RoundTowardZero &operator=(const RoundTowardZero &) = delete;

  private:
    int saved_;
};

// Moves the segments of `from` to `to`, each mapped to output cells by `map(first, last,
// &out_first, &out_last)` (which copies its cells); a segment that maps to no cell goes back to the
// pool.
template <class Map> void move_mapped_segments(pe_context *c, LineRec *from, LineRec *to, Map map) {
    SegTail kept;
    RasterLineSeg *s = from->segs;
    while (s != nullptr) {
        RasterLineSeg *next = s->next;
        int32_t first = 1, last = 0;
        map(s->start_cell, s->end_cell, &first, &last);
        if (first <= last) {
            s->start_cell = first;
            s->end_cell = last;
            s->next = nullptr;
            kept.add(s);
        } else {
            pe_free_rlseg(c, &s);
        }
        s = next;
    }
    from->segs = nullptr;
    give_segments(c, to, kept.head());
}

// Whether cells of this size can be copied one by one (1, 2, 4 or 8 bytes).
inline bool copyable_cell_size(int32_t size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// Copies output cells [first, last] from the input cells at `positions` (by cell size).
template <class T>
inline void pick_cells_t(const void *in, void *out, const int32_t *positions, int32_t first,
                         int32_t last) {
    const auto *src = static_cast<const T *>(in);
    auto *dst = static_cast<T *>(out);
    for (int32_t j = first; j <= last; ++j)
        dst[j] = src[positions[j]];
}

// The first position when the `count` positions take every second cell from there on (a halving),
// else -1.
inline int32_t halving_start(const int32_t *positions, int32_t count) {
    if (count < 1)
        return -1;
    for (int32_t j = 1; j < count; ++j)
        if (positions[j] != positions[0] + 2 * j)
            return -1;
    return positions[0];
}

// Output cells [0, count) from every second input cell from `start` on: the cells a halving's
// positions give, without a table look-up a cell.
template <class T>
inline void pick_halving_t(const void *in, void *out, int32_t start, int32_t count) {
    const T *__restrict src = static_cast<const T *>(in) + start;
    T *__restrict dst = static_cast<T *>(out);
    for (int32_t j = 0; j < count; ++j)
        dst[j] = src[2 * j];
}

inline void pick_halving(int32_t size, const void *in, void *out, int32_t start, int32_t count) {
    switch (size) {
    case 1:
        pick_halving_t<uint8_t>(in, out, start, count);
        break;
    case 2:
        pick_halving_t<uint16_t>(in, out, start, count);
        break;
    case 4:
        pick_halving_t<uint32_t>(in, out, start, count);
        break;
    default:
        pick_halving_t<uint64_t>(in, out, start, count);
        break;
    }
}

inline void pick_cells(int32_t size, const void *in, void *out, const int32_t *positions,
                       int32_t first, int32_t last) {
    switch (size) {
    case 1:
        pick_cells_t<uint8_t>(in, out, positions, first, last);
        break;
    case 2:
        pick_cells_t<uint16_t>(in, out, positions, first, last);
        break;
    case 4:
        pick_cells_t<uint32_t>(in, out, positions, first, last);
        break;
    default:
        pick_cells_t<uint64_t>(in, out, positions, first, last);
        break;
    }
}

// Interpolation of a Hue value (0 .. 255 around a circle): the shorter way round.
inline double hue_interpolate(double p, double c, double t) {
    if (p - c >= 128 || c - p >= 128) {
        if (p < c)
            p += 256;
        else
            c += 256;
    }
    double v = p + t * (c - p);
    if (v > 256)
        v -= 256;
    else if (v < 0)
        v += 256;
    return v;
}

// Interpolation of two packed surface directions (first byte the elevation, 0 .. 255 for
// 0 .. pi/2; second byte the azimuth, 0 .. 255 for a full turn) as unit vectors.
uint16_t direction_interpolate(uint16_t p, uint16_t c, double t);

} // namespace kestrum::engine

extern "C" {

// Per input cell, the first output cell sampled at or after it and the last sampled at or before
// it, from the output cells' sample positions.
void setup_subs_lseg_luts(int32_t *first, int32_t *last, const int32_t *positions,
                          int32_t input_cells, int32_t output_cells);
// Replaces the output list: each input segment [a, b] becomes [first[a], last[b]]; empty ones are
// dropped and touching ones merged.
void subsample_rlsegs(pe_context *context, RasterLineSeg **output, const RasterLineSeg *input,
                      const int32_t *first, const int32_t *last);

// The resampling nodes; each connects the chain in `slot` as its input and becomes the top.
// Cells a dataset input reads beyond those it delivers (every band, by its cell ratio).
void setup_subsamplenode(funcnode **slot, pe_context *context, dsinput *input);
// A layer line of `input_cells` cells to the consumer's (fewer) cells.
void setup_subsamplenode2(funcnode **slot, pe_context *context, int32_t input_cells);
// The same, taking for output cell j the input cell sample_cell_at(phase, step, j): the cell under
// the output cell's centre when the input line starts phase cells before that centre.
void setup_subsamplenode2_centred(funcnode **slot, pe_context *context, int32_t input_cells,
                                  double step, double phase);
// Fewer output lines than input lines: the lines between are read and dropped.
void setup_lsubsnode(funcnode **slot, pe_context *context, int32_t cells, int32_t input_lines,
                     int32_t output_lines);
// The same, taking for output line k the input line sample_cell_at(phase, step, k).
void setup_lsubsnode_centred(funcnode **slot, pe_context *context, int32_t cells,
                             int32_t input_lines, int32_t output_lines, double step, double phase);
// Nearest-neighbour magnification across a line and down the lines: input cells (lines) per
// output cell (line) = numerator / denominator, the first output at input position `offset`.
void setup_supersamplenode(funcnode **slot, pe_context *context, int32_t input_cells,
                           int32_t output_cells, double step_numerator, double step_denominator,
                           double offset);
void setup_lsupersnode(funcnode **slot, pe_context *context, int32_t cells, int32_t output_lines,
                       double step_numerator, double step_denominator, double offset);
// Bilinear magnification of reals (circular for Hue layers) or packed surface directions across
// a line (input: the layer's input cells and one more at each end) and down the lines.
void setup_bilinear_supersample_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_bilinear_rts_supersample_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_bilinear_line_supersample_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_bilinear_rts_line_supersample_node(funcnode **slot, pe_context *context,
                                              streaminfo *layer);

} // extern "C"
