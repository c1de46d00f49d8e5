#pragma once
// Filter kernels and sun shading over a moving window of input lines: FN_KERNEL (convolution and
// threshold kernels), FN_SHADE (8-bit intensity for a fixed sun), FN_RTSHADE (8-bit palette index
// of the surface normal) and FN_RTSHADE16 (the normal's elevation and azimuth bytes). Each takes
// the chain in `slot` as its one input and becomes the new top.

#include <cstdint>

struct Kernel;
struct funcnode;
struct pe_context;
struct streaminfo;

extern "C" {

void setup_kernelnode(funcnode **slot, pe_context *context, streaminfo *layer, Kernel *kernel);
void setup_shadenode(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_rtsnode(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_rts16node(funcnode **slot, pe_context *context, streaminfo *layer);

} // extern "C"
