// NOAA files: the 400-byte header's fields and the rearranging of each whole line the input
// holds after it.
#include "import_common.h"
#include "noaa.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    if (size < kNoaaHeader)
        return 0;
    const NoaaHeader h = noaa_header(data);
    if (h.lines < 1 || h.cells < 1 || !cells_fit(h.lines, h.cells, h.bands))
        return 0;
    const size_t line = static_cast<size_t>(h.cells) * static_cast<size_t>(h.bands);
    if (line > size)
        return 0;
    std::vector<unsigned char> out(line);
    for (size_t at = kNoaaHeader; at + line <= size; at += line)
        noaa_line_to_bands(data + at, h.cells, h.bands, out.data());
    return 0;
}
