#pragma once
// The transform node of a layer chain (FN_TRANSFORM), as the chain builder and the histogram
// collection reach it.

#include "pe_context.h"

#include <cstdint>

struct Histogram;
struct Transform;

namespace kestrum::engine {

// The node over the chain in `slot`, whose input lines have `cells` cells. `luts_on` points at
// the switch that enables look-up tables (read when the graph is initialised); without
// `collect_histograms` a HistogramOnly transform builds no node. `cell_type` is the output cell
// type asked for (0: none in particular).
void setup_transform_node(funcnode **slot, pe_context *context, const int32_t *luts_on,
                          int32_t collect_histograms, Transform *transform, int32_t cells,
                          int32_t cell_type);
// The node's histogram, rebuilt from its counters on the 8-bit paths.
Histogram *transform_node_histogram(funcnode *node);

} // namespace kestrum::engine
