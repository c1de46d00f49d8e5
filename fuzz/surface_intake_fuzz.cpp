// Colour and height lines with arbitrary run lists (runs past the width, reversed or negative
// included) into a small surface: no access outside a tile image, never a NaN height.
#include "surface.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/util/convtype.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Setup {
    KSM3d_view *view = nullptr;
    Algorithm *algorithm = nullptr;
    Setup() {
        static int device;
        view = KSM3d_create_grafix(nullptr, nullptr, nullptr, nullptr, 0, 0, 4, 4, 0, 1, &device);
        ea_algorithm(&algorithm);
        Surface *s = nullptr;
        ea_surface(&s);
        Stream *l = nullptr;
        ea_stream(&l);
        s->streams = l;
        algorithm->surfaces = s;
        ksm3d_number_surfaces(algorithm);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Setup setup;
    if (size < 3 || !setup.view)
        return 0;
    const int side = 2 + data[0] % 30;
    const int width = data[1] % 40;
    KSM3d_surfbufs buffers;
    buffers.grid_side = side;
    ksm3d_create_mri(nullptr, nullptr, nullptr, setup.algorithm, 0, &buffers, nullptr, nullptr,
                     setup.view, nullptr);
    size_t at = 2;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    for (int line = 0; line < side + 2 && at < size; ++line) {
        std::vector<uint32_t> colour(static_cast<size_t>(width) + 1);
        std::vector<float> heights(static_cast<size_t>(width) + 1);
        for (int x = 0; x < width; ++x) {
            uint8_t b[4] = {byte(), byte(), byte(), byte()};
            memcpy(&colour[x], b, 4);
            memcpy(&heights[x], b, 4);
        }
        std::vector<RasterLineSeg> runs[2];
        for (auto &r : runs) {
            const int n = byte() % 4;
            for (int k = 0; k < n; ++k)
                r.push_back({nullptr, static_cast<int8_t>(byte()), static_cast<int8_t>(byte())});
            for (size_t k = 0; k + 1 < r.size(); ++k)
                r[k].next = &r[k + 1];
        }
        uint32_t *c[1] = {colour.data()};
        float *h[1] = {heights.data()};
        RasterLineSeg *lists[2] = {runs[0].empty() ? nullptr : runs[0].data(),
                                   runs[1].empty() ? nullptr : runs[1].data()};
        ksm3d_line_to_tiles(setup.view, setup.algorithm, c, h, lists, width, line);
    }
    mri *m = ksm3d_surface(setup.view);
    for (const mri_tile *t = m->surfaces[0].tiles; t; t = t->next)
        for (int y = 0; y < m->tile_size; ++y)
            for (int x = 0; x < m->tile_size; ++x) {
                uint8_t rgba[4];
                float hv = 0;
                if (!ksm3d_tile_sample(t, x, y, rgba, &hv) || std::isnan(hv))
                    abort();
            }
    return 0;
}
