#include "hc_rtl.h"

#include "hc/filter_start.h"
#include "hc/switches.h"
#include "hpgl2/hpgl2.h"
#include "hpgl2/method_flags.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace kestrum::hc {

namespace w = hpgl2::job;

int hc_rtl_main(int argc, char **argv, const Io &io) {
    ksmhe_filter_state state{};
    state.dpi = 300;
    state.program = io.name;
    uint8_t methods[4] = {};
    bool border = true;
    {
        Switches sw(argc, argv, "Xhc:p:d:s:g:v");
        for (int c; (c = sw.next()) != -1;) {
            switch (c) {
            case 'd':
                state.dpi = atoi(Switches::arg());
                break;
            case 'c':
                hpgl2::add_method_flag(methods, Switches::arg());
                break;
            case 'h':
                border = false;
                break;
            case 'v':
                ++state.verbosity;
                break;
            case 'X':
                break;
            default:
                say(io,
                    "%s: Usage (all parameters are optional): \n%s\t\n-d <dots per inch>\n-v "
                    "Verbose. Multiple -v flags increase verbose output\n-c <compression flag>. "
                    "Use 1 to 5, 5 is more compression\n-h set border off\n",
                    io.name, io.name);
                return 10;
            }
        }
    }
    const FilterOwner owner = start_filter_stream(io, argc, argv, &state);
    if (!owner)
        return 1;
    const int dpi = state.dpi;
    w::hpb_set_job_resolution(dpi);
    const std::string caption =
        "Kestrum 5.2 RTL file plotted on the HP DesignJet 650C(" + std::to_string(dpi) + " dpi)";
    if (const int status = w::designjet_page(io, state.width, state.height, dpi, caption.c_str(),
                                             border, 24, methods))
        return status;
    const size_t line_bytes = 4 * static_cast<size_t>(state.width);
    for (int32_t y = 0; y < state.height; ++y) {
        if (!read_exact(io.in, state.line, line_bytes)) {
            // The plot stays unfinished: what the writer still holds is not sent.
            say(io, "%s: Unable to read scan line #%d.\n", io.name, y + 1);
            return 1;
        }
        pack_rgb(state.line, state.width, w::hpb_rgb_row());
        w::hpb_raster_row_rgb();
    }
    w::hpb_raster_end();
    w::hpb_plot(0, 0, 999);
    if (state.verbosity) {
        const long long total = static_cast<long long>(line_bytes) * state.height;
        say(io, "%s: A total of %lld bytes (%lldK) of input was processed.\n", io.name, total,
            total / 1024);
    }
    return w::hpb_write_failed() ? 1 : 0;
}

} // namespace kestrum::hc
