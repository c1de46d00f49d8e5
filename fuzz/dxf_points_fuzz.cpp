// Feeds arbitrary drawings to the DXF extractor's passes: the section test, the layer table
// scan and the height points of every layer or of the one the first byte chooses.
#include "dxf_points.h"
#include "import_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const std::optional<std::string> layer =
        data[0] & 1 ? std::optional<std::string>("ROADS") : std::nullopt;
    {
        import_fuzz::Stream stream(data + 1, size - 1);
        bool found = false;
        if (stream.get())
            dxfpoints::has_section(stream.get(), found);
    }
    {
        import_fuzz::Stream stream(data + 1, size - 1);
        std::vector<std::string> rows;
        if (stream.get())
            dxfpoints::layer_rows(stream.get(), rows);
    }
    import_fuzz::Stream stream(data + 1, size - 1);
    size_t points = 0;
    if (stream.get())
        dxfpoints::read_points(stream.get(), layer, [&](double, double, double) {
            ++points;
            return 0;
        });
    // A point takes at least one group of two lines.
    if (points > size)
        __builtin_trap();
    return 0;
}
