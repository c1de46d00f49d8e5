// Band-list texts of the traverse window ("2-3,1" selects bands 2, 3 and 1) for a dataset of
// 1 to 8 bands (the first byte): the indices are never empty and always name bands of the
// dataset; an invalid list leaves band 1 alone.
#include "traverse.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const int bands = 1 + data[0] % 8;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (text.find('\0') != std::string::npos)
        return 0;
    std::vector<int> indices;
    const bool kept = traverse_band_indices(text.c_str(), bands, &indices);
    if (indices.empty())
        abort();
    for (int i : indices)
        if (i < 0 || i >= bands)
            abort();
    if (!kept && (indices.size() != 1 || indices[0] != 0))
        abort();
    return 0;
}
