#pragma once
// The set-up of an open: the node trees of an algorithm, the errors that end the set-up, and the
// release of what the set-up made.

#include "pe_context.h"

struct Algorithm;
struct DatasetHeader;
struct Stream;
struct streaminfo;

// 0 when the trees are built, 1 on an algorithm error (messages in the context).
int init_alg(pe_context *context, Algorithm *algorithm);
// Releases what the set-up holds outside the pool: the output grid header, the user code loaded
// for the context and the dataset inputs.
void close_engine_context(pe_context *context);
// A window of a dataset that carries an algorithm (vds_vopen, with the bands as 0-based numbers).
VDataset *open_virtual(DatasetHeader *header, int32_t first_line, int32_t lines, int32_t first_cell,
                       int32_t cells, const int32_t *bands, int32_t band_count, char **error);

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
// The node that ends every layer chain: places the layer's lines of `cells` cells (its output
// lines from `first_line`, `lines` of them) at `first_cell` of the output line, and fills the rest
// of the output line with the null value.
void setup_ssync_node(funcnode **slot, pe_context *context, streaminfo *layer, int32_t cells,
                      int32_t first_line, int32_t lines, int32_t first_cell, double null_value);
int count_streaminputs(const Stream *layer);

} // extern "C"
