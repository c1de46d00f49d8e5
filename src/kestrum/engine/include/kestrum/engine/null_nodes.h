#pragma once
// The engine's small nodes that move, cut, pad, generate or fill lines while keeping their lists
// of valid cells right. Each builds itself over the node in `slot` (the top of the chain being
// built) and becomes the new top.

#include <cstdint>

struct funcnode;
struct pe_context;
struct streamgroup;

extern "C" {

// Widens a line: the input's line lands `shift` (0 or 1) cells into the output.
void setup_addnull_node(funcnode **slot, pe_context *context, int32_t input_cells, int32_t shift);
// Cuts `left` cells off the front and `right` cells off the end.
void setup_clipnode(funcnode **slot, pe_context *context, int32_t input_cells, int32_t left,
                    int32_t right);
// Moves a line by one cell (+1 or -1); a shift of 0 builds nothing.
void setup_nullcell_node(funcnode **slot, pe_context *context, int32_t cells, int32_t shift);
// Makes the first `above` and the last `below` of `lines` lines null.
void setup_nullline_node(funcnode **slot, pe_context *context, int32_t cells, int32_t lines,
                         int32_t above, int32_t below);
// Writes the null value into every cell outside the line's segments.
void setup_nconvnode(funcnode **slot, pe_context *context, streamgroup *group, int32_t cells,
                     double null_value);
// A line of nulls of the cell type, every cell the value.
void setup_gennulls_node(funcnode **slot, pe_context *context, int32_t cell_type, double value);
// Keeps, of a line of reals, only the cells above the threshold.
void setup_adjustrlsegnode(funcnode **slot, pe_context *context, int32_t cells, double threshold);
// Derives the segments of `lines` lines from their null values.
void setup_rlsegnode(funcnode **slot, pe_context *context, void *ignored, int32_t cells,
                     int32_t lines, int32_t has_null, double null_value);
// The transparency stage of the output (its arguments), then, when the canvas is smaller than
// the output window, the stippled padding of the rest.
void setup_appendnulls_node(funcnode **slot, pe_context *context, int32_t vector_mode,
                            int32_t with_links, int32_t cell_type);

} // extern "C"
