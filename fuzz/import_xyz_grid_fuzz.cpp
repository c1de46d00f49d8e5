// XYZ text grids of both programs: the extent found from the triples or read from Helava header
// lines, then every triple placed.
#include "import_fuzz.h"

#include "import_common.h"
#include "xyz_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (bool helava : {false, true}) {
        import_fuzz::Stream in(data, size);
        if (!in.get())
            return 0;
        kestrum::imp::XyzGrid g;
        bool spacing_missing = false;
        const kestrum::imp::XyzStatus s =
            helava ? kestrum::imp::read_helava_header(in.get(), &g, &spacing_missing)
                   : kestrum::imp::find_xyz_extent(in.get(), &g);
        if (s != kestrum::imp::XyzStatus::ok || !import_fuzz::small_enough(g.lines, g.cells))
            continue;
        kestrum::imp::GridImage image;
        const float zero = 0;
        if (!image.allocate(g.lines, g.cells, 4, &zero))
            continue;
        kestrum::imp::XyzRegistration reg;
        kestrum::imp::place_xyz(in.get(), &g, helava, 0, 0, &image, &reg, nullptr);
    }
    return 0;
}
