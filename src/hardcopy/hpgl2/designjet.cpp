// The page of the DesignJet filters: its size, frame, caption and raster set-up.

#include "writer_state.h"

#include <algorithm>

namespace kestrum::hpgl2::HPGL2_VARIANT {

int designjet_page(const hc::Io &io, int32_t dots_across, int32_t dots_down, int dpi,
                   const char *caption, bool border, int bits, const uint8_t *methods) {
    hpb_open_stdout(io, 0, 0);
    const double h = static_cast<double>(dots_down) / dpi,
                 w = static_cast<double>(dots_across) / dpi;
    const double length = static_cast<float>(std::max(h, w) + 2), width = static_cast<float>(w + 2);
    hpb_new_plot(length, width, 0, 0, 0, length, width, 0, 100, 0, 0);
    if (border) {
        const double hf = static_cast<float>(h), z = static_cast<float>(std::max(h, w));
        hpb_select_pen(1);
        const double corners[][3] = {{0, 0, 3}, {0, 0, 2}, {hf, 0, 2}, {hf, z, 2},
                                     {0, z, 2}, {0, 0, 2}, {0, 0, 3}};
        for (const auto &c : corners)
            hpb_plot(c[0], c[1], static_cast<int>(c[2]));
        hpb_font(-1, -1, static_cast<float>(0.05), static_cast<float>(0.1), -1, 3, 50, 0, -90, -1);
        hpb_label(static_cast<float>(hf + 0.5), z, caption);
        hpb_plot(0, 0, 3);
    }
    return hpb_raster_begin(0, 0, h, w, dpi, dots_down, dots_across, bits, 1, 1.0, methods, 0);
}

} // namespace kestrum::hpgl2::HPGL2_VARIANT
