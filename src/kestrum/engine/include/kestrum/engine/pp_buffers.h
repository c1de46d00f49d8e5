#pragma once
// Run-coded pixel lines: the channels of one surface's line packed cell by cell, with a run list
// of the channels each run of cells carries (the form vds_read_toppbuffers delivers).

#include <cstdint>

extern "C" {

// Channel flag bits of a cell. 8-bit channels: red, green, blue, hue, saturation, intensity,
// pseudo, height = 1 << channel (channel 0 to 7); 16-bit channels 0x400 << channel.
enum PpFlags : int32_t {
    PP_CLASS_RGB = 0x100,  // red, green and blue from a classification merge
    PP_OFF_CANVAS = 0x200, // beyond the canvas
    PP_16BIT_RED = 0x400,
};

// One surface's channel lines: 8-bit and 16-bit, by channel (red 0, green 1, blue 2, hue 3,
// saturation 4, intensity 5, pseudo 6, height 7); a line may be null when no cell uses it.
struct PpChannels {
    uint8_t *bytes[8];
    uint16_t *words[8];
};

// Packs line `line` (counted from 1) of `out_cells` cells: *runs becomes a new array (malloc; the
// caller frees it) of int pairs {0, bytes written}, {flags, cells} per run, {0, 0}; the bytes of
// each cell's channels go to `bytes` (at most 16 a cell) in the order red, green, blue,
// intensity, saturation, hue, pseudo, height. 0, or 1 when memory for the run list ran out.
int convert_bufs_to_pp(int32_t out_lines, int32_t out_cells, int32_t canvas_lines,
                       int32_t canvas_cells, int32_t line, int32_t unused,
                       const PpChannels *channels, const int32_t *flags, int32_t **runs,
                       uint8_t *bytes);

} // extern "C"
