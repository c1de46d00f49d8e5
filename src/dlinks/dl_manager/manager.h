#pragma once
// The link manager: for one strip of an algorithm's output image it runs the links of the
// algorithm's PostScript layers (or draws vector layers itself), rasterises each layer's
// PostScript with the interpreter pass by pass, merges the layers in order and writes each row
// of the strip as a coverage mask and colours.

#include <cstdint>
#include <cstdio>

namespace dlinks::linkmgr {

// The ordered-dither code (0 to 7) of a true-colour cell at depth 8, added to the layer's base
// index: row and column are the cell's within the pass.
int dither_code(unsigned char red, unsigned char green, unsigned char blue, int row, int column);

// The budget of one pass in bytes: KSM_LINKMGR_MAXMEM's value (a decimal number, null for
// unset), else 8 MiB on a machine with at most 62 MiB of memory and 16 MiB on a larger one.
int64_t pass_budget(const char *maxmem, int64_t physical_memory);

// Rows of one pass for that budget.
int rows_per_pass(int64_t budget, int columns, int depth, int rows);

// The whole program: arguments, layer lines from `in`, the strip's rows to descriptor `out`.
// Messages go to standard error (and the debug log); the exit status.
int run(int argc, char **argv, FILE *in, int out);

} // namespace dlinks::linkmgr
