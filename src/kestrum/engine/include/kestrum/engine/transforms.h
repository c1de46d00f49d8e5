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
