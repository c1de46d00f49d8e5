#pragma once
// The Windows bitmap reader of imp_bmp: file and info headers, the palette, and pixel rows of 1,
// 4, 8 and 24 bits, plain or run-length encoded, as red, green and blue lines.

#include <cstdint>
#include <cstdio>
#include <functional>

namespace kestrum::imp {

struct BmpInfo {
    int32_t type = 0;
    int64_t data_offset = 0;
    int64_t info_size = 0;
    int32_t width = 0;
    int32_t height = 0; // rows; the file's height is negative for a top-down image
    bool top_down = false;
    int32_t bits = 0;
    int32_t compression = 0; // 0 none, 1 RLE8, 2 RLE4
    int32_t palette_entries = 0;
    unsigned char palette[256][4] = {}; // blue, green, red, reserved
};

// Reads the headers and the palette of a file of `size` bytes, printing the program's messages
// (the compression found, or why the file cannot be read). False when it cannot be imported.
bool read_bmp_header(FILE *in, int64_t size, BmpInfo *info);

// Called with each image row, counted from the top, as three lines of width bytes: red, green,
// blue. False stops the decoding.
using BmpRowSink = std::function<bool(int32_t row, const unsigned char *rgb)>;

// Decodes every row, in the file's order. False after a read error, a delta escape (with its
// message) or a false from the sink.
bool decode_bmp(FILE *in, const BmpInfo &info, const BmpRowSink &sink);

int imp_bmp_main(int argc, char **argv);

} // namespace kestrum::imp
