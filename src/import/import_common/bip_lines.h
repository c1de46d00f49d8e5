#pragma once
// The line loop of the band-interleaved-by-pixel importers: the window of each input line read,
// its cells sorted into one output line per selected band, and appended to the output.

#include <cstdint>

struct ksm_generic_file;
struct RasterHandle;

namespace kestrum::imp {

// A headerless raw raster's layout and the window to copy (zero-based, inclusive), as the raw
// importers read them.
struct RawWindow {
    int64_t header_skip = 0;
    int32_t lines = 0, cells = 0, bands = 0, cell_bytes = 1;
    int32_t first_line = 0, last_line = 0, first_cell = 0, last_cell = 0;
};

struct BipLayout : RawWindow {
    const int32_t *band_indexes = nullptr; // input band of each output band; null: all
    int32_t out_bands = 0;
    bool sixteen_bit = false; // the 16-bit program's messages
};

// The bytes of the input that the window needs: up to the window's last cell of its last line.
int64_t bip_bytes_needed(const BipLayout &layout);

// Positions the input at the window's first cell and copies the window's lines. True, or false
// after the message of the failed read or write.
bool bip_copy(ksm_generic_file *in, const BipLayout &layout, RasterHandle *out,
              const char *program);

} // namespace kestrum::imp
