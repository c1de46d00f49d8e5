// IMAGINE files: the tag, file header, dictionary and entry tree, then every layer's information
// and each of its lines, as imp_erdasimg reads them.
#include "hfa_reader.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp::hfa;
    try {
        File file(data, size);
        for (Node *n = file.root() ? file.root()->child : nullptr; n; n = n->next) {
            if (n->entry.type != "Eimg_Layer")
                continue;
            try {
                LayerInfo layer = file.layer_info(*n);
                if (int64_t{layer.width} * layer.height > (1 << 20))
                    continue;
                std::vector<unsigned char> line(static_cast<size_t>(layer.width) * 4);
                for (int32_t l = 0; l < layer.height; ++l)
                    file.read_line(layer, l, line.data());
            } catch (const Fault &) {
            }
        }
    } catch (const Fault &) {
    }
    return 0;
}
