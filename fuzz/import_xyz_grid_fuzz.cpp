// XYZ text grids of both programs: the extent found from the triples or read from Helava header
// lines, then every triple placed; the file read by one thread and shared out among three, which
// must find the same status, numbers, bad line and image.
#include "import_fuzz.h"

#include "import_common.h"
#include "xyz_lines.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Result {
    kestrum::imp::XyzStatus status{};
    kestrum::imp::XyzGrid grid;
    bool placed = false;
    kestrum::imp::XyzRegistration reg;
    std::vector<unsigned char> image;
};

bool read_grid(const uint8_t *data, size_t size, bool helava, unsigned threads, Result *r) {
    kestrum::imp::set_xyz_reading_threads(threads);
    import_fuzz::Stream in(data, size);
    if (!in.get())
        return false;
    kestrum::imp::XyzGrid &g = r->grid;
    bool spacing_missing = false;
    r->status = helava ? kestrum::imp::read_helava_header(in.get(), &g, &spacing_missing)
                       : kestrum::imp::find_xyz_extent(in.get(), &g);
    if (r->status != kestrum::imp::XyzStatus::ok || !import_fuzz::small_enough(g.lines, g.cells))
        return true;
    kestrum::imp::GridImage image;
    const float zero = 0;
    if (!image.allocate(g.lines, g.cells, 4, &zero))
        return true;
    r->placed = kestrum::imp::place_xyz(in.get(), &g, helava, 0, 0, &image, &r->reg, nullptr);
    if (r->placed)
        for (int32_t l = 0; l < image.lines(); ++l)
            r->image.insert(r->image.end(), image.line(l), image.line(l) + 4 * image.cells());
    return true;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (bool helava : {false, true}) {
        Result one, three;
        if (!read_grid(data, size, helava, 1, &one) || !read_grid(data, size, helava, 3, &three))
            continue;
        const kestrum::imp::XyzGrid &a = one.grid, &b = three.grid;
        const bool same = one.status == three.status && a.bad_line == b.bad_line &&
                          a.lines == b.lines && a.cells == b.cells && same_bits(a.x_min, b.x_min) &&
                          same_bits(a.x_max, b.x_max) && same_bits(a.y_min, b.y_min) &&
                          same_bits(a.y_max, b.y_max) && same_bits(a.dx, b.dx) &&
                          same_bits(a.dy, b.dy) && one.placed == three.placed &&
                          one.image == three.image && one.reg.found == three.reg.found &&
                          one.reg.line == three.reg.line && one.reg.cell == three.reg.cell;
        if (!same)
            std::abort();
    }
    kestrum::imp::set_xyz_reading_threads(0);
    return 0;
}
