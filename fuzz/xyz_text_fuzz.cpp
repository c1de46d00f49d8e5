// The text reader of the test point extractor on arbitrary input: it either refuses the text
// with a message or gives whole points, every one of them finite.

#include "../tests/point_extractors/xyz_text/xyz_text_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<double> xyz;
    std::string error;
    const bool ok = xyz_text::parse(reinterpret_cast<const char *>(data), size, xyz, error);
    if (ok != error.empty() || xyz.size() % 3 != 0)
        std::abort();
    for (double v : xyz)
        if (!std::isfinite(v))
            std::abort();
    return 0;
}
