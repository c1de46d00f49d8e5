#pragma once
// An algorithm opened for output into a file: the one way Save As Dataset and the export
// translators open the algorithm they write.

#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"

#include <cstdint>

extern "C" {

// Sizes the algorithm to width x height cells at the given resolution (ksm_rethink_alg) and opens
// it: output mode 3 as the values of its layers (vds_open_alg_tods, no 24-bit colour), any other
// mode as 24-bit colour with the layers' colours set up and no histograms (vds_open_alg_rgbh).
// Null when it cannot be opened; *error then holds the engine's set-up messages (a new string
// the caller frees, possibly null), as after the vds_open_alg_ calls.
VDataset *alg_open_for_output(Algorithm *algorithm, int output_mode, int32_t width, int32_t height,
                              double dpi_across, double dpi_down, char **error);

// The null value of an output of data values for which none was chosen: the least value of the
// cell type for the signed and real types, the largest for the unsigned ones; values that an
// image seldom holds as data.
double alg_output_default_null(int32_t cell_type);
// Writes the null value (in the line's cell type) into every cell of the line of `cells` cells
// that lies outside the valid segments (the cells the engine has no value for); 1 when there was
// such a cell, else 0.
int alg_output_fill_nulls(void *line, int32_t cell_type, int32_t cells, const RasterLineSeg *valid,
                          double null_value);

} // extern "C"
