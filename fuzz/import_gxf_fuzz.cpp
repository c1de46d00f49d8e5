// Grid exchange files: the keywords, the values, and the lines of every sense.
#include "import_fuzz.h"

#include "gxf_reader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    import_fuzz::Stream in(data, size);
    kestrum::imp::GxfGrid g;
    if (!in.get() || kestrum::imp::read_gxf_keywords(in.get(), static_cast<int64_t>(size), &g) !=
                         kestrum::imp::GxfStatus::ok)
        return 0;
    int32_t lines = 0, cells = 0;
    kestrum::imp::gxf_size(g, &lines, &cells);
    if (!import_fuzz::small_enough(lines, cells))
        return 0;
    std::vector<float> values;
    if (!kestrum::imp::read_gxf_values(in.get(), g, -1e32f, &values, nullptr))
        return 0;
    std::vector<float> line(static_cast<size_t>(cells));
    for (int32_t k = 0; k < lines; ++k)
        kestrum::imp::gxf_line(g, values, k, line.data());
    return 0;
}
