#pragma once
// Leaf nodes of a formula's position terms: CELLX and CELLY give the cell and line of the layer's
// dataset that each cell shows, PIXELX and PIXELY its cell and line in the output image (from the
// algorithm's XOffset and YOffset). Lines of doubles at the dataset input's delivered size.

struct funcnode;
struct pe_context;
struct streaminfo;

extern "C" {

void setup_cellx_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_celly_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_pixelx_node(funcnode **slot, pe_context *context, streaminfo *layer);
void setup_pixely_node(funcnode **slot, pe_context *context, streaminfo *layer);

} // extern "C"
