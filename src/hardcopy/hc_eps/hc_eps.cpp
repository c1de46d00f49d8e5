#include "hc_eps.h"

#include "hc/ps_writer.h"

namespace kestrum::hc {

int hc_eps_main(int argc, char **argv, const Io &io) {
    EpsArguments args;
    if (!args.read(io, argc, argv,
                   "%s: 3 arguments are required\nbeing <ppi> <left-margin> <bottom-margin> \nfor "
                   "example: %s 100 0.25 0.25 \nwould be typical for a 300DPI 8.5 by 11.0 inch "
                   "laser printer\n(PPI is pixels per inch, typically 1/3 of DPI)\n",
                   "PPI", "ppi", 100))
        return 2;
    Header hd;
    if (const int status = start_stream(io, hd, 50000, 50000, HeaderText::Unable, SizeText::Or))
        return status;
    PsWriter ps(io, io.out);
    int w, h;
    args.write_head(ps, "hc_eps", argv[0], hd, w, h);
    ps.text("/picstr %d string def\ngsave\n%% Margins = %lf, %lf\n", 100, args.left, args.bottom);
    args.write_placement(ps, w, h);
    ps.text("%d %d %d\t%% Image width, height, depth\n[ %d 0 0 -%d 0 %d ]\n", hd.width, hd.height,
            8, hd.width, hd.height, hd.height);
    ps.text("{ currentfile picstr readhexstring pop }\nimage\n");
    // Groups of 100 dots a line; the last group is completed with "0" digits.
    LineReader lines(io, hd);
    int in_group = 0;
    const int status = lines.each([&](const uint32_t *line, int32_t) {
        for (int32_t x = 0; x < hd.width; ++x) {
            ps.hex(grey_of(line[x]));
            if (++in_group == 100) {
                ps.put('\n');
                in_group = 0;
            }
        }
    });
    if (in_group) {
        for (; in_group < 100; ++in_group)
            ps.text("00");
        ps.put('\n');
    }
    write_trailer(ps, true);
    return ps.end(status);
}

} // namespace kestrum::hc
