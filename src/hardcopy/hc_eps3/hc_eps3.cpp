#include "hc_eps3.h"

#include "hc/ps_writer.h"
#include "hc/switches.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kestrum::hc {

namespace {

void usage(const Io &io) {
    say(io,
        "Usage: %s [-n] [-d dpi] [-m margins ] [-s A4|A3|LEGAL|8x11] max_dots_x max_dots_y "
        "\nSwitches are:\n   -n:\tflag to DISABLE the final PostScript \"showpage\" command \n   "
        "-d:\tactual dots per inch (dpi) of the PostScript device \n   -m:\tleft & bottom margin "
        "offsets from bottom left, in points(= 1/72 inch) \n   -s:\tuse default paper size "
        "(availiable:   A4|A3|LEGAL|8x11) \n   max_dots_x max_dots_y:\tmaximum extents of image "
        "area in device pixels \n   (DEFAULTS: Only the \"-s\" or \"max_dots_x & max_dots_y\" "
        "values are needed \n",
        io.name);
}

} // namespace

// PostScript's run-length encoding: a run of n (2 to 128) equal bytes as (257 - n, byte), other
// bytes in groups of up to 128 as (n - 1, the bytes).
void run_length_encode(const uint8_t *data, size_t size, std::vector<uint8_t> &out) {
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        size_t n = 1;
        while (i + n < size && n < 128 && !(i + n + 1 < size && data[i + n] == data[i + n + 1]))
            ++n;
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), data + i, data + i + n);
        i += n;
    }
}

int hc_eps3_main(int argc, char **argv, const Io &io) {
    PageOptions page;
    {
        Switches sw(argc, argv, "nd:m:s:");
        if (argc < 2) {
            usage(io);
            return 1;
        }
        for (int c; (c = sw.next()) != -1;) {
            if (!page.set(c, Switches::arg(), false)) {
                usage(io);
                return 1;
            }
        }
        if (!page.read_max_dots(argc, argv, Switches::index())) {
            usage(io);
            return 1;
        }
    }
    Header hd;
    if (const int status = start_stream(io, hd, 20000, 20000))
        return status;
    const Placement p = page.place(hd.width, hd.height);
    if (p.too_large)
        say(io, "%s: warning, image too large for page\n", io.name);
    PsWriter ps(io, io.out);
    write_colour_head(ps, argv[0], p, page, hd, 200);
    ps.text("currentfile\n/RunLengthDecode filter\nfalse 3\ncolorimage\n");
    LineReader lines(io, hd);
    std::vector<uint8_t> rgb(static_cast<size_t>(hd.width) * 3), coded;
    const int status = lines.each([&](const uint32_t *px, int32_t) {
        pack_rgb(px, hd.width, rgb.data());
        coded.clear();
        run_length_encode(rgb.data(), rgb.size(), coded);
        ps.raw(coded.data(), coded.size());
    });
    ps.put(static_cast<char>(128));
    write_trailer(ps, page.showpage);
    return ps.end(status);
}

} // namespace kestrum::hc
