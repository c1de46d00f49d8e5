#pragma once
// The set-up of an open: the node trees of an algorithm, the errors that end the set-up, and the
// release of what the set-up made.

#include "pe_context.h"

struct Algorithm;
struct DatasetHeader;
struct Stream;
struct streaminfo;
struct streamgroup;

// 0 when the trees are built, 1 on an algorithm error (messages in the context).
int init_alg(pe_context *context, Algorithm *algorithm);
// Releases what the set-up holds outside the pool: the output grid header, the user code loaded
// for the context, the layers' formula trees and the dataset inputs.
void close_engine_context(pe_context *context);

extern "C" {

// Errors that end the set-up: the text and a line feed are appended to the context's messages
// (at most 1023 characters in all), the error is counted and the set-up abandoned. Outside a
// set-up they only record an internal error and return.
void alg_error_fatal(pe_context *context, const char *text);
void alg_error_vprintf(pe_context *context, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void alg_system_error(pe_context *context, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// "Internal Error:\nFile: <unit>\nLine: <line>\n" and the text.
void alg_internal_error(pe_context *context, const char *unit, int line, const char *text);
// Formats a message into a new string (the caller frees it).
char *usercode_error_fatal(char **text, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void init_usercode_error_handling(void);
// The formula information of a layer: its parsed tree (none for a bare input reference), whether
// it reads no dataset cells and whether it processes nulls; "Error in formula: %s" when the text
// does not parse.
void get_formula_info(pe_context *context, streaminfo *layer);
// Builds one layer's chain, from its dataset input up to its FN_SSYNC node, into `slot`.
void setup_streamnodes(funcnode **slot, pe_context *context, streamgroup *surface_groups,
                       streamgroup *group, streaminfo *layer);
// The node that ends every layer chain: places the layer's lines of `cells` cells (its output
// lines from `first_line`, `lines` of them) at `first_cell` of the output line, and fills the rest
// of the output line with the null value.
void setup_ssync_node(funcnode **slot, pe_context *context, streaminfo *layer, int32_t cells,
                      int32_t first_line, int32_t lines, int32_t first_cell, double null_value);
int count_streaminputs(const Stream *layer);

} // extern "C"

namespace kestrum::engine {

// The layers that take part, their dataset inputs registered and widened, their margins and their
// groups by surface and type (the layer collection of init_alg after the algorithm's checks).
void collect_and_group_layers(pe_context *context, Algorithm *algorithm);
// Whether a layer's chain is the input, one folded look-up table and magnification: a lone 8-bit
// pseudo-colour layer, optimised and not 24-bit, whose formula is its one plain input, with at
// most one transform and nothing else to do, in a surface without intensity.
bool uses_fast_path(const pe_context *context, const streamgroup *surface_groups,
                    const streamgroup *group, const streaminfo *layer);
// Turns off every layer of the output bands (in the algorithm's order, from 0) that the band list
// does not name; with no list, the first `band_count` bands are kept.
void keep_output_bands(Algorithm *algorithm, const int32_t *bands, int32_t band_count);
// Frees the formula trees that no formula node took, of the layers still pending or grouped.
void free_layer_formulas(pe_context *context);

} // namespace kestrum::engine
