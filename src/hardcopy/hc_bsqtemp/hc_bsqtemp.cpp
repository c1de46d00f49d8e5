#include "hc_bsqtemp.h"

#include "hc/private_dir.h"
#include "hc/spool.h"

#include <vector>

namespace kestrum::hc {

int hc_bsqtemp_main(int, char **, const Io &io) {
    Header hd;
    if (const int status =
            start_stream(io, hd, 10000, kAnySize, HeaderText::FromKsmhe, SizeText::Values))
        return status;
    SpoolFile spool(io);
    if (!spool.create(spool_private_dir(), "hebsq"))
        return 5;
    const int64_t w = hd.width, h = hd.height, total = 3 * w * h;
    LineReader lines(io, hd);
    std::vector<uint8_t> plane(static_cast<size_t>(w));
    return spool.finish(lines.each([&](const uint32_t *line, int64_t y) {
        for (int b = 0; b < 3; ++b) {
            const int shift = 16 - 8 * b; // red, green, blue
            for (int64_t x = 0; x < w; ++x)
                plane[static_cast<size_t>(x)] = static_cast<uint8_t>(line[x] >> shift);
            if (!spool.write_at((y + b * h) * w, plane.data(), plane.size(), total))
                return spool.failed_write();
        }
        return static_cast<int>(kOk);
    }));
}

} // namespace kestrum::hc
