#include "hc_rtl_dither.h"

#include "hc/filter_start.h"
#include "hc/switches.h"
#include "hpgl2/hpgl2.h"
#include "hpgl2/method_flags.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kestrum::hc {

namespace w = hpgl2::plain;

int hc_rtl_dither_main(int argc, char **argv, const Io &io) {
    ksmhe_filter_state state{};
    state.dpi = 300;
    state.program = io.name;
    uint8_t methods[4] = {};
    bool border = true;
    {
        Switches sw(argc, argv, "Xhc:p:d:s:g:v");
        for (int c; (c = sw.next()) != -1;) {
            const char *a = Switches::arg();
            switch (c) {
            case 'p':
                state.pattern = atoi(a);
                break;
            case 'd':
                state.dpi = atoi(a);
                break;
            case 's':
                state.dither_size = atoi(a);
                break;
            case 'g':
                state.pixel_size = atof(a);
                break;
            case 'v':
                ++state.verbosity;
                break;
            case 'c':
                hpgl2::add_method_flag(methods, a);
                break;
            case 'h':
                border = false;
                break;
            case 'X':
                break;
            default:
                say(io,
                    "%s: Usage (all parameters are optional): \n%s\t-p <dither pattern> 1=none, "
                    "2=newspaper, 3=ordered, 4=error diffusion,\n\t\t\t5=Floyd Steinberg. Default "
                    "is 4>\n-d <dots per inch> Used to calculate size of type 3 or 4 dither. "
                    "Default=300\n-s <dither matrix size> 3 or 5 or 7. For type 3 or 4 dither. "
                    "Default depends on dpi>\n-g <gamma> Pixel size. Default is 1. Use between 1 "
                    "and 2 or 3. Higher is brighter.\n-v Verbose. Multiple -v flags increase "
                    "verbose output\n-c <compression flag>. Use 1 to 5, 5 is more compression\n-h "
                    "set border off\n",
                    io.name, io.name);
                return 10;
            }
        }
    }
    const FilterOwner owner = start_filter_stream(io, argc, argv, &state);
    if (!owner)
        return 1;
    const int dpi = state.dpi;
    const std::string caption =
        "Kestrum 5.2 RTL file plotted on the HP DesignJet 650C(" + std::to_string(dpi) + " dpi)";
    if (const int status = w::designjet_page(io, state.width, state.height, dpi, caption.c_str(),
                                             border, 24, methods))
        return status;
    const size_t plane_bytes = (static_cast<size_t>(state.width) + 7) / 8;
    uint8_t *planes[3] = {w::hpb_plane_row(1), w::hpb_plane_row(2), w::hpb_plane_row(3)};
    for (int32_t y = 0; y < state.height; ++y) {
        if (hardcopy::filter_line_from(io.in, &state) != 0) {
            w::hpb_raster_end();
            w::hpb_plot(0, 0, 999);
            return w::hpb_write_failed() ? 1 : kShortLine;
        }
        for (auto *p : planes)
            memset(p, 0, plane_bytes);
        for (int32_t i = 0; i < state.width; ++i)
            for (int n = 0; n < 3; ++n)
                if (state.output[i] & (1 << n))
                    planes[n][i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        // The device takes a set bit as light: the ink bits are inverted.
        for (auto *p : planes)
            for (size_t k = 0; k < plane_bytes; ++k)
                p[k] = static_cast<uint8_t>(~p[k]);
        w::hpb_raster_row_planes();
    }
    w::hpb_raster_end();
    w::hpb_plot(0, 0, 999);
    if (state.verbosity) {
        const long long total = 4LL * state.width * state.height;
        say(io, "%s: A total of %lld bytes (%lldK) of input was processed.\n", io.name, total,
            total / 1024);
    }
    return w::hpb_write_failed() ? 1 : kOk;
}

} // namespace kestrum::hc
