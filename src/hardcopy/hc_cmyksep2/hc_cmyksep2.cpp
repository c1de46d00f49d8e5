#include "hc_cmyksep2.h"

#include "hc/cmyk_files.h"

#include <algorithm>
#include <vector>

namespace kestrum::hc {

int hc_cmyksep2_main(int argc, char **argv, const Io &io) {
    if (argc != 2) {
        say(io, "%s: usage: %s <file_prefix>\nexample:  %s /tmp/ksmhe_cmyk.\n", io.name, io.name,
            io.name);
        return 1;
    }
    Header hd;
    if (const int status = start_stream(io, hd, 32768, kAnySize))
        return status;
    CmykFiles files(io);
    if (!files.create(argv[1], hd.width, hd.height, ""))
        return 1;
    LineReader lines(io, hd);
    uint8_t *plane[4] = {files.plane(0), files.plane(1), files.plane(2), files.plane(3)};
    const int status = lines.each([&](const uint32_t *line, int32_t) {
        for (int32_t x = 0; x < hd.width; ++x) {
            const uint32_t px = line[x];
            // All of the grey goes to black; each plate holds the complement of its ink.
            const int k = std::min({255 - red_of(px), 255 - green_of(px), 255 - blue_of(px)});
            const auto i = static_cast<size_t>(x);
            plane[0][i] = static_cast<uint8_t>(red_of(px) + k);
            plane[1][i] = static_cast<uint8_t>(green_of(px) + k);
            plane[2][i] = static_cast<uint8_t>(blue_of(px) + k);
            plane[3][i] = static_cast<uint8_t>(255 - k);
        }
        files.write_line();
    });
    if (status != kOk)
        return status;
    return files.finish() ? kOk : 1;
}

} // namespace kestrum::hc
