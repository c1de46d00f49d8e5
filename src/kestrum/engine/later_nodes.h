#pragma once
// Node kinds of the engine, and the line reader, that other work builds. Until each lands,
// building a chain that needs it ends the set-up with an internal error naming it (and the line
// reader fails with a message); later_nodes.cpp holds these stand-ins, which the work that builds
// each replaces there and deletes.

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

void setup_psmergenode(funcnode **slot, pe_context *context, int32_t vector_mode, int32_t cell_type,
                       int32_t base_layer_count, streamgroup *groups, streamgroup *classification,
                       streamgroup *class_display, streamgroup *links);
void setup_transpnode(funcnode **slot, pe_context *context, int32_t vector_mode, int32_t with_links,
                      int32_t cell_type);
void setup_vreadnode(funcnode **slot, pe_context *context, int32_t mode, int32_t vector);
void setup_inputnode(funcnode **slot, pe_context *context, dsinput *input,
                     streaminput_info *stream_input, int32_t client_kind);
void setup_optim_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_formulanode(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_kernelnode(funcnode **slot, pe_context *context, streaminfo *layer, Kernel *kernel);
void setup_transformnode(funcnode **slot, pe_context *context, streamgroup *surface_groups,
                         streaminfo *layer, Transform *transform, int32_t cell_type);
void setup_shadenode(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_rts16node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_rcnode(funcnode **slot, pe_context *context, int32_t cells);
void setup_subsamplenode(funcnode **slot, pe_context *context, dsinput *input);
void setup_subsamplenode2(funcnode **slot, pe_context *context, int32_t input_cells);
void setup_lsubsnode(funcnode **slot, pe_context *context, int32_t cells, int32_t input_lines,
                     int32_t output_lines);
void setup_supersamplenode(funcnode **slot, pe_context *context, int32_t input_cells,
                           int32_t output_cells, double step_numerator, double step_denominator,
                           double offset);
void setup_lsupersnode(funcnode **slot, pe_context *context, int32_t cells, int32_t output_lines,
                       double step_numerator, double step_denominator, double offset);
void setup_bilinear_supersample_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_bilinear_rts_supersample_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_bilinear_line_supersample_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_bilinear_rts_line_supersample_node(funcnode **slot, pe_context *context,
                                              streaminfo *layer);

// The line reader of any raster dataset (stored or virtual) in a chosen cell type.
int vds_mmopen(MmVDataset **handle, DatasetHeader *header, int32_t first_line, int32_t lines,
               int32_t first_cell, int32_t cells, const int32_t *bands, int32_t band_count,
               int32_t cell_type);
int vds_mmread(MmVDataset *handle, void **buffers, RasterLineSeg **segments, int32_t line,
               int32_t flags);
void vds_mmclose(MmVDataset **handle);

} // extern "C"

namespace kestrum::engine {

// The padding of FN_APPENDNULLS over the node in `slot`, when the canvas is smaller than the
// output window.
void attach_appendnulls_node(funcnode **slot, pe_context *context);

} // namespace kestrum::engine
