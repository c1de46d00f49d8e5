#pragma once
// The merges of a surface's layer groups: the layers of one group into one line
// (FN_MERGESTREAMS), the classes of a Classification group over the colour line (FN_CMERGE) and
// the class-display layers over it (FN_CDMERGE). Each builds itself into `slot`.

#include <cstdint>

struct funcnode;
struct pe_context;
struct streamgroup;
struct streaminfo;
struct Surface;

extern "C" {

// A group that is not Classification and has fewer than two layers gets no merge: its layer's
// chain is returned as it is. Above a merge: a type conversion to the context's output type (in
// a DATASET surface) and the null conversion.
void setup_mergestreamsnode(funcnode **slot, pe_context *context, streamgroup *groups,
                            streamgroup *group);
void setup_cmergenode(funcnode **slot, pe_context *context, int32_t cell_type,
                      int32_t base_layer_count, streamgroup *groups, streamgroup *classification,
                      streamgroup *class_display);
void setup_cdmergenode(funcnode **slot, pe_context *context, int32_t cell_type,
                       int32_t base_layer_count, streamgroup *groups, streamgroup *class_display);
// FN_PSMERGE: the surface's dynamic-link layers drawn by the link manager program, over the
// surface's raster stage (vector mode 1, MergeWithRaster) or alone (2, AfterRasterOkay).
void setup_psmergenode(funcnode **slot, pe_context *context, int32_t vector_mode, int32_t cell_type,
                       int32_t base_layer_count, streamgroup *groups, streamgroup *classification,
                       streamgroup *class_display, streamgroup *links);

} // extern "C"

namespace kestrum::engine {

// The group of a type in a surface's group list, or null.
streamgroup *find_group(streamgroup *groups, int32_t type);
// Builds one layer's chain (setup_streamnodes); tests put a builder of their own in its place.
// Returns the builder replaced.
typedef void (*LayerChainFn)(funcnode **slot, pe_context *context, streamgroup *groups,
                             streamgroup *group, streaminfo *layer);
LayerChainFn set_layer_chain_builder(LayerChainFn builder);
void build_layer_chain(funcnode **slot, pe_context *context, streamgroup *groups,
                       streamgroup *group, streaminfo *layer);
// The surface of a group list: that of its first group's first layer, else the algorithm's first.
Surface *surface_of_groups(const pe_context *context, const streamgroup *groups);
// The class counters of a Classification merge (one per layer, in group order).
const int32_t *class_counters(funcnode *merge);
// The layers of a merge, in group order (one per input).
streaminfo *const *merge_layers(funcnode *merge);
// The group's merge (setup_mergestreamsnode) as input `input` of `n`: one line of `out_cells`
// cells of the given cell and buffer type.
void merge_into_input(pe_context *context, funcnode *n, int32_t input, streamgroup *groups,
                      streamgroup *group, int32_t cell_type, int32_t buffer_type);

} // namespace kestrum::engine
