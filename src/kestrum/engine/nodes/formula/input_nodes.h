#pragma once
// The leaf nodes of formula inputs: a band of a dataset input (FN_INPUT) and the inside of a
// region (FN_INREGION).

#include <cstdint>

struct RegionInfo;
struct dsinput;
struct dsiclient;
struct funcnode;
struct pe_context;
struct streaminfo;
struct streaminput_info;

extern "C" {

// One band of the dataset input, read once for all its clients through the input's line ring;
// `client_kind` non-zero asks for segment lists.
dsiclient *setup_inputnode(funcnode **slot, pe_context *context, dsinput *input,
                           streaminput_info *stream_input, int32_t client_kind);
// The node-tree dump of an input node's dataset side, indented.
void dump_functree_inputnode(int32_t indent, funcnode *node);
// 1.0 inside the region's first polygons, 0.0 elsewhere, in the layer's processed lines; a region
// of fewer than three vertices is a set-up error.
void setup_inregion_node(funcnode **slot, pe_context *context, streaminfo *layer,
                         RegionInfo *region);

} // extern "C"
