// Surfer binary grids: the 56-byte header and the rows of reals.
#include "import_fuzz.h"

#include "imp_surfer.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    import_fuzz::Stream in(data, size);
    kestrum::imp::SurferGrid g;
    if (!in.get() || !kestrum::imp::read_surfer_header(in.get(), &g) ||
        kestrum::imp::surfer_kind(g) != kestrum::imp::SurferKind::binary ||
        !import_fuzz::small_enough(g.ny, g.nx))
        return 0;
    std::vector<float> row(g.nx);
    for (uint32_t r = 0; r < g.ny && kestrum::imp::read_surfer_row(in.get(), g, row.data()); ++r) {
    }
    return 0;
}
