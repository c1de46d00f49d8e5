// Feeds arbitrary text to the x y height extractor's line reader as its passes read it: each
// line with the band of the first byte, and the column count the band list is made from.
#include "import_fuzz.h"
#include "xyz_lines.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const int band = static_cast<int8_t>(data[0]);
    import_fuzz::Stream stream(data + 1, size - 1);
    if (stream.get() == nullptr)
        return 0;
    char line[xyzpoints::kLineSize];
    while (xyzpoints::next_line(stream.get(), line)) {
        double x, y, z;
        if (xyzpoints::parse_line(line, band, x, y, z) == xyzpoints::LineResult::ok &&
            !(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)))
            __builtin_trap();
        int columns = -1;
        if (xyzpoints::count_columns(line, columns) == xyzpoints::LineResult::ok && columns < 0)
            __builtin_trap();
    }
    return 0;
}
