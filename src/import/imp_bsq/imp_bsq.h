#pragma once
// imp_bsq: a headerless band-sequential raster into a native dataset.

#include "bip_lines.h"

#include <cstdint>

struct ksm_generic_file;
struct RasterHandle;

namespace kestrum::imp {

// The input's layout and the window to copy, and the bands selected.
struct BsqLayout : RawWindow {
    const int32_t *band_indexes = nullptr; // selected bands, ascending; null: all
    int32_t band_count = 0;
};

// Reads every band of the input in turn through one read buffer of 1 MB (or one line, when a
// line is longer) and writes the window of each selected band, as output band k of the output
// dataset (k its place in the selection). True, or false after the message.
bool bsq_copy(ksm_generic_file *in, const BsqLayout &layout, RasterHandle *out,
              const char *program);

int imp_bsq_main(int argc, char **argv);

} // namespace kestrum::imp
