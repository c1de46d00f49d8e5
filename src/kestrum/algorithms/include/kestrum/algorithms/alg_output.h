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

} // extern "C"
