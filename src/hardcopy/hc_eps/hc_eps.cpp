#include "hc_eps.h"

#include "hc/ps_writer.h"

#include <cstdlib>

namespace kestrum::hc {

int hc_eps_main(int argc, char **argv, const Io &io) {
    if (argc != 4) {
        say(io,
            "%s: 3 arguments are required\nbeing <ppi> <left-margin> <bottom-margin> \nfor "
            "example: %s 100 0.25 0.25 \nwould be typical for a 300DPI 8.5 by 11.0 inch laser "
            "printer\n(PPI is pixels per inch, typically 1/3 of DPI)\n",
            io.name, io.name);
        return 2;
    }
    double ppi = atof(argv[1]);
    const double left = atof(argv[2]), bottom = atof(argv[3]);
    if (ppi < 1) {
        say(io, "%s: Warning:  Illegal PPI of %lf was specified.\nIt is being set to 100 ppi.\n",
            io.name, ppi);
        ppi = 100;
    }
    Header hd;
    if (const int status = start_stream(io, hd, 50000, 50000, HeaderText::Unable, SizeText::Or))
        return status;
    const int w = static_cast<int>(hd.width * 72 / ppi);
    const int h = static_cast<int>(hd.height * 72 / ppi);
    PsWriter ps(io, io.out);
    write_eps2_comments(ps, "hc_eps", argv[0], 0, 0, w, h);
    ps.text("%%%%EndProlog\n%%%%Page 1 1\n");
    ps.text("/picstr %d string def\ngsave\n%% Margins = %lf, %lf\n", 100, left, bottom);
    ps.text("%d %d translate\n%d %d scale\n", static_cast<int>(left * 72),
            static_cast<int>(bottom * 72), w, h);
    ps.text("%d %d %d\t%% Image width, height, depth\n[ %d 0 0 -%d 0 %d ]\n", hd.width, hd.height,
            8, hd.width, hd.height, hd.height);
    ps.text("{ currentfile picstr readhexstring pop }\nimage\n");
    // Groups of 100 dots a line; the last group is completed with "0" digits.
    LineReader lines(io, hd);
    int status = kOk;
    int in_group = 0;
    for (int32_t y = 0; y < hd.height; ++y) {
        if (!lines.next()) {
            status = kShortLine;
            break;
        }
        for (int32_t x = 0; x < hd.width; ++x) {
            ps.hex(grey_of(lines.pixels()[x]));
            if (++in_group == 100) {
                ps.put('\n');
                in_group = 0;
            }
        }
    }
    if (in_group) {
        for (; in_group < 100; ++in_group)
            ps.text("00");
        ps.put('\n');
    }
    write_trailer(ps, true);
    return status;
}

} // namespace kestrum::hc
