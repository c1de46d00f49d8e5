/*
 * Drives the core library's dither filter and repacks its dots into PCL colour planes. The
 * switches fill a filter state, which start_filter_stream must accept before its width and height
 * are used. After the raster preamble, filter_line_from puts one dithered line at a time into
 * state.output, and the loop turns it into three plane transfers. Once the preamble is out, both
 * ways of leaving the loop pass through the trailer, which closes the raster and settles the exit
 * status.
 */
#include "hc_pcldither.h"

#include "hc/filter_start.h"
#include "hc/planes.h"
#include "hc/switches.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kestrum::hc {

namespace {

constexpr char kUsage[] =
    "%s: Correct Usage is: \n%s\t-d <dots per inch>\n-p <dither pattern> 1=none, 2=newspaper, "
    "3=ordered, 4=error diffusion,\n\t\t\t5=Floyd Steinberg. Default is 4>\n-s <dither matrix "
    "size> 3 or 5 or 7. For type 3 or 4 dither. Default depends on dpi>\n-g <gamma> Pixel size. "
    "Default is 1. Use between 1 and 2 or 3. Higher is brighter.\n-v Verbose. Multiple -v flags "
    "increase verbose output\n-D Device is DeskJet, rather than PaintJet\n\n";

} // namespace

int hc_pcldither_main(int argc, char **argv, const Io &io) {
    ksmhe_filter_state state{};
    state.dpi = 180;
    state.program = io.name;
    bool deskjet = false;
    {
        Switches sw(argc, argv, "p:d:s:g:vD");
        for (int c; (c = sw.next()) != -1;) {
            const char *a = Switches::arg();
            switch (c) {
            case 'p':
                // An argument that is not a number leaves the field as it was, here and in the
                // numeric cases below; "-d x" keeps 180.
                sscanf(a, "%d", &state.pattern);
                break;
            case 'd':
                sscanf(a, "%d", &state.dpi);
                break;
            case 's':
                sscanf(a, "%d", &state.dither_size);
                break;
            case 'g':
                sscanf(a, "%lf", &state.pixel_size);
                break;
            case 'v':
                ++state.verbosity;
                break;
            case 'D':
                deskjet = true;
                break;
            default:
                say(io, kUsage, io.name, io.name);
                return 10;
            }
        }
    }
    const FilterOwner owner = start_filter_stream(io, argc, argv, &state);
    // A null owner means the start failed; no printer command has been sent yet.
    if (!owner)
        return 1;
    const size_t n = plane_size(state.width);
    // Sets resolution and row width, then the palette: 3U selects red, green and blue planes, -3U
    // cyan, magenta and yellow. 0A starts raster graphics at the left margin.
    const std::string header = "\033*t" + std::to_string(state.dpi) + "R\033*r" +
                               std::to_string(state.width) + "S" +
                               (deskjet ? "\033*r-3U" : "\033*r3U") + "\033*r0A";
    if (!write_out(io, header.data(), header.size()))
        return 1;
    bool failed = false;
    // Sees failed by reference, so an earlier failed write, or one of the trailer itself, turns
    // the given status into 1.
    const auto trailer = [&](int status) {
        const std::string end = std::string(deskjet ? "\033*rbC" : "\033*rB") + "\r\n\r\n";
        if (!write_out(io, end.data(), end.size()))
            failed = true;
        return failed ? 1 : status;
    };
    const std::string plane_command = "\033*b" + std::to_string(n);
    std::vector<uint8_t> planes(3 * n);
    std::string line;
    for (int32_t y = 0; y < state.height; ++y) {
        if (hardcopy::filter_line_from(io.in, &state) != 0)
            return trailer(kShortLine);
        std::fill(planes.begin(), planes.end(), 0);
        // Bit k of the output is ink k. With value 3 the DeskJet gets dots in planes 0 and 1, the
        // PaintJet in plane 2 alone; value 0 sets all three PaintJet planes, which is white.
        for (int32_t x = 0; x < state.width; ++x)
            for (int k = 0; k < 3; ++k)
                // PaintJet planes hold the light (red, green, blue), DeskJet planes the ink.
                if (((state.output[x] >> k) & 1) == (deskjet ? 1 : 0))
                    set_dot(&planes[k * n], static_cast<size_t>(x));
        line.clear();
        for (int k = 0; k < 3; ++k) {
            // V announces a plane with more to come, W the last one of the row. With n = 180 a
            // DeskJet row is 180V, 180V, 180W.
            line += plane_command + (deskjet && k == 2 ? "W" : "V");
            line.append(reinterpret_cast<const char *>(&planes[k * n]), n);
        }
        // All three PaintJet planes went out with V, so an empty W transfer ends the row.
        if (!deskjet)
            line += "\033*b0W";
        if (!write_out(io, line.data(), line.size()))
            failed = true;
    }
    const int status = trailer(kOk);
    if (state.verbosity >= 2) {
        // Four bytes a dot; the long long factor comes first so that the product is not computed
        // in int.
        const long long total = 4LL * state.width * state.height;
        say(io, "%s: A total of %lld bytes (%lldK) of input was processed.\n", io.name, total,
            total / 1024);
    }
    return status;
}

} // namespace kestrum::hc
