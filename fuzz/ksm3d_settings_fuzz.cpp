// The 3-D views' settings from the environment: tile and image sizes, DPI overrides and frame
// rates. The first byte picks the setting and, with the second, the display's largest texture;
// the rest is the setting's text. A size is never below 2 nor above the largest texture.
#include "ksm3d_internal.h"
#include "wgl/wgl.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const int which = data[0] % 4;
    const int max_texture = 2 << ((data[0] >> 2) % 14); // 2 to 16384
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    switch (which) {
    case 0:
    case 1: {
        const char *name = which == 0 ? "KSM3D_MAX_TILE_SIZE" : "KSM3D_IMAGE_SIZE";
        const int v = ksm3d_parse_size(name, text.c_str());
        if (v != 0 && v < 2)
            abort();
        const int tile = ksm3d_tile_size_for(v, max_texture);
        if (tile < 2 || tile > max_texture)
            abort();
        KSM3d_config c{};
        c.max_texture_size = max_texture;
        c.image_size = v != 0 ? v : data[1];
        const int side = ksm3d_image_size(&c);
        if (side < 1 || c.images_per_tile < 1 || c.tile_size < 2 || c.tile_size > max_texture)
            abort();
        break;
    }
    case 2: {
        const double d = wgl::parse_dpi("KSM3D_XDPI_OVERRIDE", text.c_str());
        if (d != 0 && (!std::isfinite(d) || d <= 0))
            abort();
        break;
    }
    default: {
        ksm3d_set_frate(atoi(text.c_str()));
        if (ksm3d_get_frate() < 1)
            abort();
        break;
    }
    }
    return 0;
}
