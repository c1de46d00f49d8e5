#include "hc_bwps.h"

#include "hc/ps_writer.h"

#include <algorithm>
#include <vector>

namespace kestrum::hc {

namespace {

// 16 x the 4 x 4 Bayer matrix + 8, indexed [x mod 4][y mod 4]: a dot is white above it.
constexpr uint8_t kThreshold[4][4] = {
    {8, 136, 40, 168}, {200, 72, 232, 104}, {56, 184, 24, 152}, {248, 120, 216, 88}};

} // namespace

int hc_bwps_main(int argc, char **argv, const Io &io) {
    EpsArguments args;
    if (!args.read(io, argc, argv,
                   "%s: 3 arguments are required\nbeing <dpi> <left-margin> <bottom-margin> \nfor "
                   "example: %s 300 0.25 0.25 \nwould be typical for a 8.5 by 11.0 inch laser "
                   "printer\n",
                   "DPI", "dpi", 300))
        return 2;
    Header hd;
    if (const int status = start_stream(io, hd, 10000, 10000, HeaderText::UnableRead, SizeText::Or))
        return status;
    PsWriter ps(io, io.out);
    int w, h;
    args.write_head(ps, "hc_bwps", argv[0], hd, w, h);
    ps.text("/picstr %d string def\ngsave\n", (hd.width + 7) / 8);
    args.write_placement(ps, w, h);
    ps.text("%d %d %d\n[ %d 0 0 -%d 0 %d ]\n", hd.width, hd.height, 1, hd.width, hd.height,
            hd.height);
    ps.text("{ currentfile picstr readhexstring pop }\nimage\n");
    LineReader lines(io, hd);
    std::vector<uint8_t> bits(static_cast<size_t>(hd.width + 7) / 8);
    const int status = lines.each([&](const uint32_t *line, int32_t y) {
        std::fill(bits.begin(), bits.end(), 0);
        for (int32_t x = 0; x < hd.width; ++x)
            if (grey_of(line[x]) > kThreshold[x % 4][y % 4])
                bits[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        for (uint8_t b : bits)
            ps.hex(b);
        ps.put('\n');
    });
    write_trailer(ps, true);
    return ps.end(status);
}

} // namespace kestrum::hc
