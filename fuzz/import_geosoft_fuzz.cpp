// Geosoft binary grids: the 512-byte header in either byte order against the size of the file,
// then every vector placed in the grid.
#include "import_fuzz.h"

#include "geosoft_grid.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 512)
        return 0;
    kestrum::imp::GeosoftHeader h{};
    if (kestrum::imp::parse_geosoft_header(data, static_cast<int64_t>(size), &h) ||
        !import_fuzz::small_enough(h.lines, h.cells))
        return 0;
    std::vector<float> grid(static_cast<size_t>(h.lines) * h.cells);
    const size_t vector_bytes = static_cast<size_t>(h.elements) * h.element_size;
    std::vector<unsigned char> elements(vector_bytes);
    for (int32_t v = 0; v < h.vectors; ++v) {
        std::memcpy(elements.data(), data + 512 + v * vector_bytes, vector_bytes);
        kestrum::imp::place_geosoft_vector(h, v, elements.data(), grid.data());
    }
    return 0;
}
