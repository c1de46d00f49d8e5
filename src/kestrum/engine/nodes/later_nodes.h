#pragma once
// The set-up functions of node kinds that the layer chains and the output stages build, each
// defined in the source file of its kind.

#include "formula_node.h"
#include "input_nodes.h"
#include "resample.h"

#include "kestrum/engine/mmvds.h"

#include <cstdint>

struct DatasetHeader;
struct Kernel;
struct MmVDataset;
struct RasterLineSeg;
struct Transform;
struct dsinput;
struct funcnode;
struct pe_context;
struct streamgroup;
struct streaminfo;
struct streaminput_info;

extern "C" {

void setup_transpnode(funcnode **slot, pe_context *context, int32_t vector_mode, int32_t with_links,
                      int32_t cell_type);
void setup_vreadnode(funcnode **slot, pe_context *context, int32_t mode, int32_t vector);
void setup_optim_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_kernelnode(funcnode **slot, pe_context *context, streaminfo *layer, Kernel *kernel);
void setup_transformnode(funcnode **slot, pe_context *context, streamgroup *surface_groups,
                         streaminfo *layer, Transform *transform, int32_t cell_type);
void setup_shadenode(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_rts16node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_rcnode(funcnode **slot, pe_context *context, int32_t cells);

} // extern "C"

namespace kestrum::engine {

// The padding of FN_APPENDNULLS over the node in `slot`, when the canvas is smaller than the
// output window.
void attach_appendnulls_node(funcnode **slot, pe_context *context);

} // namespace kestrum::engine
