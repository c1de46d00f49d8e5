// The link manager's layer lines: quoted fields with backslashes, the length limit and the
// colour field, at both output depths.
#include "layer_lines.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string line(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> fields = dlinks::linkmgr::split_fields(line);
    for (const std::string &f : fields)
        if (f.size() > line.size())
            __builtin_trap();
    (void)dlinks::linkmgr::is_finished(line);
    for (int depth : {8, 24}) {
        dlinks::linkmgr::LayerLine layer;
        const std::string message = dlinks::linkmgr::parse_layer_line(line, depth, &layer);
        if (message.empty()) {
            if (fields.size() < 6 || line.size() > dlinks::linkmgr::kMaxLayerLine + 2)
                __builtin_trap();
            if (depth == 8 && (layer.index < 0 || layer.index > 248))
                __builtin_trap();
        }
    }
    return 0;
}
