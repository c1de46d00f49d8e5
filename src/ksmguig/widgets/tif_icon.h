#pragma once
// The TIFF reader behind the library's icon images, without the toolkit (the fuzz target and
// the benchmark call it too).
#include <cstdint>
#include <cstdio>
#include <vector>

namespace ksmguig {

struct TifIconPixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, rows from the top
};

// Reads the TIFF file into `out`. 8-bit files are read scan line by scan line, one byte per
// sample; other depths through libtiff's RGBA reader. Problems are reported on `report` as the
// reading goes on; false when the file does not open, a line cannot be read or the image is
// larger than an icon can be (the caller then takes a resource image instead).
bool tif_icon_read(const char *path, TifIconPixels &out, std::FILE *report);

} // namespace ksmguig
