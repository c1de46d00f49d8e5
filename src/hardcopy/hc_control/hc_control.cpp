#include "hc_control.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kestrum::hc {

int hc_control_main(int argc, char **argv, const Io &io) {
    int minimum = 0;
    // The minimum is a line width like the stream's own: at most 32767 dots.
    if (argc == 2 && (sscanf(argv[1], "%d", &minimum) != 1 || minimum < 0 || minimum > 32767)) {
        say(io, "Error in \".hc\" control file : arguments to %s FilterProgram\n", io.name);
        return 1;
    }
    Header hd;
    if (const int status = start_stream(io, hd, 32767, kAnySize))
        return status;
    const int32_t out_width = std::max(hd.width, minimum);
    say(io, "%s: Generating output image of %d width and %d height.\n", io.name, out_width,
        hd.height);
    LineReader lines(io, hd);
    std::vector<uint8_t> out(static_cast<size_t>(out_width) * 3, 0);
    // A failed write is told and writing goes on; the filter then ends with 1.
    bool written = true;
    const int status = lines.each([&](const uint32_t *px, int32_t) {
        pack_rgb(px, hd.width, out.data());
        written = write_out(io, out.data(), out.size()) && written;
    });
    if (status != kOk)
        return status;
    const int64_t total = lines.bytes_read();
    say(io, "%s: A total of %lld bytes (%lldK) of input was processed.\n", io.name,
        static_cast<long long>(total), static_cast<long long>(total / 1024));
    return written ? kOk : 1;
}

} // namespace kestrum::hc
