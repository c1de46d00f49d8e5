#pragma once
// Transforms of layer values to display values applied by the engine: the 256-entry look-up
// tables of 8-bit work, the interval table of a piecewise-linear transform, the text of a curve,
// the histograms that transform nodes gather while lines are read and their collection.

#include <cstdint>

struct Histogram;
struct Transform;
struct funcnode;

extern "C" {

// One straight piece of a piecewise-linear transform in actual units: values up to `end` (and
// above the previous piece's end) map to value x slope + intercept.
struct TransInterval {
    double end;
    double slope;
    double intercept;
};

// 256-entry tables of a Linear, Exponential or Logarithmic transform (other types leave the
// table untouched): bytes to bytes (rounded), bytes to doubles, and the 256 equal steps of the
// input range to bytes (truncated). Inputs are clamped to the transform's input limits.
int calc_transform_lut(const Transform *transform, uint8_t *table);
int setup_UINT8_to_UINT8_lut(const Transform *transform, uint8_t *table);
int setup_UINT8_to_double_lut(const Transform *transform, double *table);
int setup_double_to_UINT8_lut(const Transform *transform, uint8_t *table);

// The interval table of a Linear transform (heap, freed with KSSfree; null and 0 entries for a
// transform with fewer than two points).
int setup_interval_info(const Transform *transform, TransInterval **table, int32_t *count);
// The index of the first interval whose end is not below `value`, or `count` when none is.
int32_t find_interval(const TransInterval *table, int32_t count, double value);

// The formula of an exponential or logarithmic transform into `buffer` (at least 128 bytes);
// any other type gives "trans_to_str: Wrong type of transform".
char *trans_to_str(char *buffer, const Transform *transform);

// Rebuilds a histogram from 256 per-value counters over the transform's input limits; with
// `skip` set the counter of `skipped` is left out.
void setup_hist_from_counter_array(Histogram *histogram, const Transform *transform,
                                   const uint32_t *counters, int32_t skip, int32_t skipped);
// The histogram on the library's output stream.
void PE_dump_hist(const Histogram *histogram);

// Hands the histogram of every transform and 8-bit fast-path node of a tree (inputs first, not
// below input nodes) to `function`, rebuilding those gathered as counters first.
typedef void (*HistCollectFn)(Histogram *histogram, void *user);
void collect_hist(funcnode *tree, HistCollectFn function, void *user);

} // extern "C"

struct Algorithm;
struct Stream;
struct TransformPoint;

extern "C" {

// ---- Editing transforms (the transform editor, the batch engine, the object layer) ----
// Results are 0 on success; -1 where an operation refuses (nothing recorded); error codes are
// recorded through the library's error state.

// Point tests in normalised units (the middle point redundant; the middle point too close).
int trans_three_points_in_line(const TransformPoint *p0, const TransformPoint *p1,
                               const TransformPoint *p2);
int trans_two_points_clustered(const TransformPoint *p0, const TransformPoint *p1,
                               const TransformPoint *p2);
int trans_scrap_a_point(Transform *transform, int32_t index);
int trans_scrap_lines(Transform *transform);

// Clip points holding `percentage` of the in-range cells off each end (86 without a histogram,
// 116 when it is out of date); autoclip makes a Linear transform (113 otherwise) of them.
int calc_clip_points(const Transform *transform, double percentage, double *low_x, double *high_x);
int autoclip_trans(Transform *transform, double percentage);
// Equalisation of a Linear transform's histogram, to a flat or a Gaussian output (under csect).
int histogram_equalise(Transform *transform, int32_t points, int32_t full_resolution);
int gaussian_equalise(Transform *transform, int32_t points, int32_t full_resolution, double mean,
                      double sd);
int combine_two_trans(Transform *result, const Transform *first, const Transform *second);
int trans_is_decreasing(const Transform *transform);
// The inverse transform, a new record in *out (20 for a type without an inverse).
int eg_undo_trans(Transform **out, const Transform *transform);
int eg_undo_linear_trans(Transform **out, const Transform *transform);
int eg_undo_exp_trans(Transform **out, const Transform *transform);
int eg_undo_log_trans(Transform **out, const Transform *transform);

// Marks the histograms from this transform on (and, for a transform of a layer input, the
// layer's own); whether any flag changed.
int mark_histograms_invalid(Transform *transform, Stream *layer);
int mark_all_histograms_invalid(Algorithm *algorithm);
// The output histogram estimated from the input histogram into `out` (its out-of-date flag set
// when there is nothing to estimate from).
void calc_approx_output_histogram(const Transform *transform, Histogram *out);

int trans_set_limits(Transform *transform, Stream *layer, double input_min, double input_max,
                     double output_min, double output_max);
int trans_set_limits_actual(Transform *transform, Stream *layer);
int trans_set_limits_percent(Transform *transform, Stream *layer, double percentage);
int trans_set_type(Transform *transform, Stream *layer, int32_t type);
// Matches every other layer of the layer's type in the algorithm to the layer's output
// histogram.
int trans_hist_match(Algorithm *algorithm, Stream *layer);
int trans_step(Transform *transform, Stream *layer, int32_t steps);
int trans_scroll(Transform *transform, Stream *layer, double shift);

// A new transform of `type` after (before) `anchor` in the list at *chain (the layer's own
// transforms when chain is null); null when the list has transforms and no anchor is given.
Transform *trans_append(Transform *anchor, Transform **chain, Stream *layer, int32_t type);
Transform *trans_insert(Transform *anchor, Transform **chain, Stream *layer, int32_t type);
int trans_free(Transform *transform, Transform **chain, Stream *layer);
int trans_paste(Transform *destination, const Transform *source, Stream *layer);
// Pastes onto the transform at `position` (from 0) of every layer of the layer's type in its
// surface.
int trans_paste_all(const Transform *source, int32_t position, Stream *layer, Algorithm *algorithm);

double y_exp_est(double rate, double x);
void solve_exp(double x, double y, double *rate, double *scale, double *offset, double tolerance);
void solve_log(double x, double y, double *shift, double *scale, double *offset);

} // extern "C"
