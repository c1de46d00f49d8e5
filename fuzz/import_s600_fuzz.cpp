// S600 images: the prefix and header, and the spreading of each brick the input holds into its
// brick row.
#include "s600.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    if (size < 10)
        return 0;
    const int prefix = s600_prefix(data);
    if (size < static_cast<size_t>(prefix) + kS600Block)
        return 0;
    S600Header h;
    if (!s600_header(data + prefix, prefix, &h).empty() || h.end() > static_cast<int64_t>(size))
        return 0;
    std::vector<unsigned char> row(static_cast<size_t>(h.across) * kS600Block);
    for (int64_t r = 0; r < h.down; ++r)
        for (int64_t c = 0; c < h.across; ++c)
            s600_spread_brick(data + h.brick(0, r, c), h, c, row.data());
    return 0;
}
