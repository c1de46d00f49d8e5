#include "hc_pgmps.h"

#include "hc/ps_writer.h"

namespace kestrum::hc {

int hc_pgmps_main(int, char **argv, const Io &io) {
    Header hd;
    if (const int status = start_stream(io, hd, 10000, 10000))
        return status;
    const float w = static_cast<float>(hd.width) * 0.72f + 0.5f;
    const float h = static_cast<float>(hd.height) * 0.72f + 0.5f;
    const float x = (612 - w) / 2, y = (792 - h) / 2;
    if (x < 0 || y < 0)
        say(io, "%s: warning, image too large for page\n", io.name);
    PsWriter ps(io, io.out);
    write_eps2_comments(ps, "hc_pgmps", argv[0], static_cast<int>(x), static_cast<int>(y),
                        static_cast<int>(x + w), static_cast<int>(y + h));
    ps.text("%%%%EndProlog\n%%%%Page 1 1\n/picstr 256 string def\ngsave\n");
    ps.text("%g %g translate\n%g %g scale\n", static_cast<double>(x), static_cast<double>(y),
            static_cast<double>(w), static_cast<double>(h));
    ps.text("%d %d %d\n[ %d 0 0 -%d 0 %d ]\n{ currentfile picstr readhexstring pop }\nimage\n",
            hd.width, hd.height, 8, hd.width, hd.height, hd.height);
    ps.set_hex_line(30);
    LineReader lines(io, hd);
    const int status = lines.each([&](const uint32_t *line, int32_t) {
        for (int32_t xx = 0; xx < hd.width; ++xx)
            ps.hex(grey_of(line[xx]));
    });
    ps.pad_hex(256);
    write_trailer(ps, true);
    return ps.end(status);
}

} // namespace kestrum::hc
