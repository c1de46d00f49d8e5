#include "hc_print4.h"

#include <vector>

namespace kestrum::hc {

int hc_print4_main(int, char **, const Io &io) {
    Header hd;
    if (const int status = start_stream(io, hd, 32767, 32767))
        return status;
    // No identification, no colour map, uncompressed true colour, origin 0 0, 24 bits a dot,
    // first line at the top.
    uint8_t head[18] = {0, 0, 2};
    head[12] = static_cast<uint8_t>(hd.width);
    head[13] = static_cast<uint8_t>(hd.width >> 8);
    head[14] = static_cast<uint8_t>(hd.height);
    head[15] = static_cast<uint8_t>(hd.height >> 8);
    head[16] = 24;
    head[17] = 0x20;
    // A failed write is told and writing goes on; the filter then ends with 1.
    bool written = write_out(io, head, sizeof head);
    LineReader lines(io, hd);
    std::vector<uint8_t> row(static_cast<size_t>(hd.width) * 3);
    const int status = lines.each([&](const uint32_t *px, int32_t) {
        pack_bgr(px, hd.width, row.data());
        written = write_out(io, row.data(), row.size()) && written;
    });
    return !written && status == kOk ? 1 : status;
}

} // namespace kestrum::hc
