// GeoQuest ASCII grids: the three header lines and the values.
#include "import_fuzz.h"

#include "imp_geoquest.h"
#include "import_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    import_fuzz::Stream in(data, size);
    kestrum::imp::GeoquestGrid g;
    if (!in.get() || !kestrum::imp::read_geoquest_header(in.get(), &g) ||
        !import_fuzz::small_enough(g.lines, g.cells))
        return 0;
    kestrum::imp::GridImage grid;
    const float zero = 0;
    if (!grid.allocate(g.lines, g.cells, 4, &zero))
        return 0;
    int32_t line = 0, missing = 0;
    kestrum::imp::read_geoquest_values(in.get(), g, &grid, &line, &missing, nullptr);
    return 0;
}
