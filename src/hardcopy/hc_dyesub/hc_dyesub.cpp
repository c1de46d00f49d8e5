#include "hc_dyesub.h"

#include "hc/private_dir.h"
#include "hc/spool.h"

#include <cstdio>
#include <vector>

namespace kestrum::hc {

int hc_dyesub_main(int argc, char **argv, const Io &io) {
    int start = 75;
    if (argc > 1 && sscanf(argv[1], "%d", &start) != 1)
        start = 75;
    Header hd;
    if (const int status =
            start_stream(io, hd, 10000, kAnySize, HeaderText::FromKsmhe, SizeText::Values))
        return status;
    SpoolFile spool(io);
    if (!spool.create(spool_private_dir(), "heshinko"))
        return 5;
    char head[64];
    const int length = snprintf(head, sizeof head, "\033W0100\033T0\033H%04d%04lld", start,
                                static_cast<long long>(start) + hd.width);
    const int64_t w = hd.width, h = hd.height, rec = w + 1;
    const int64_t total = length + 3 * h * rec + 3;
    // The head, and the byte that ends each plane: after blue and green 0x0B, after red 0x0C.
    const uint8_t vt = 0x0B, ff = 0x0C;
    if (!spool.write_at(0, head, static_cast<size_t>(length), total) ||
        !spool.write_at(length + h * rec, &vt, 1, total) ||
        !spool.write_at(length + 2 * h * rec + 1, &vt, 1, total) ||
        !spool.write_at(length + 3 * h * rec + 2, &ff, 1, total))
        return spool.failed_write();
    LineReader lines(io, hd);
    std::vector<uint8_t> record(static_cast<size_t>(rec));
    record[0] = 29;
    return spool.finish(lines.each([&](const uint32_t *line, int64_t y) {
        for (int b = 0; b < 3; ++b) {
            const int shift = 8 * b; // blue, green, red
            for (int64_t x = 0; x < w; ++x)
                record[static_cast<size_t>(x + 1)] = static_cast<uint8_t>(line[x] >> shift);
            if (!spool.write_at(length + (y + b * h) * rec + b, record.data(), record.size(),
                                total))
                return spool.failed_write();
        }
        return static_cast<int>(kOk);
    }));
}

} // namespace kestrum::hc
