#pragma once
// The formula node of a layer chain and the chains of the values its formula reads.

#include <cstdint>

struct funcnode;
struct pe_context;
struct streaminfo;
struct streaminput_info;

extern "C" {

// The layer's formula node (FN_FORMULA) over one chain per value it reads, or for a formula that
// is a bare input reference the chain of the layer's first stream input; becomes the top of
// `slot`.
void setup_formulanode(funcnode **slot, pe_context *context, streaminfo *layer);

} // extern "C"

// One stream input's chain: its input node, then the synchronising and clip nodes that fit the
// dataset input's window to the layer's, its kernels, its transforms and, when the formula
// processes nulls, the null lines of its kernels' reach.
void formnode_input_chain(funcnode **slot, pe_context *context, streaminfo *layer,
                          streaminput_info *input, int32_t nulls);
