#include "hc_ppm.h"

#include "hc/switches.h"

#include <cstring>
#include <string>

namespace kestrum::hc {

int hc_ppm_main(int argc, char **argv, const Io &io) {
    bool plain = false;
    {
        Switches sw(argc, argv, "a");
        for (int c; (c = sw.next()) != -1;) {
            if (c != 'a') {
                say(io, "Usage: hc_ppm [-a]\n\tConverts ksmhe format stdin to ppm style stdout. "
                        "-a forces ASCII output.\n");
                return 10;
            }
            plain = true;
        }
    }
    Header hd;
    if (const int status =
            start_stream(io, hd, 32767, 32767, HeaderText::UnableRead, SizeText::Plain))
        return status;
    const std::string head = std::string(plain ? "P3\n" : "P6\n") +
                             "# This ppm file was created by Kestrum\n" + std::to_string(hd.width) +
                             " " + std::to_string(hd.height) + "\n255\n";
    // A failed write is told and writing goes on; the filter then ends with 1.
    bool written = write_out(io, head.data(), head.size());

    LineReader lines(io, hd);
    // A plain pixel is "%3d %3d %3d " (12 characters); a line ends with a newline.
    std::string out(
        plain ? static_cast<size_t>(hd.width) * 12 + 1 : static_cast<size_t>(hd.width) * 3, '\0');
    const int status = lines.each([&](const uint32_t *px, int32_t) {
        size_t n = 0;
        if (plain) {
            for (int32_t x = 0; x < hd.width; ++x) {
                const unsigned v[3] = {red_of(px[x]), green_of(px[x]), blue_of(px[x])};
                for (unsigned c : v) {
                    out[n++] = c >= 100 ? static_cast<char>('0' + c / 100) : ' ';
                    out[n++] = c >= 10 ? static_cast<char>('0' + c / 10 % 10) : ' ';
                    out[n++] = static_cast<char>('0' + c % 10);
                    out[n++] = ' ';
                }
            }
            out[n++] = '\n';
        } else {
            pack_rgb(px, hd.width, reinterpret_cast<uint8_t *>(out.data()));
            n = out.size();
        }
        written = write_out(io, out.data(), n) && written;
    });
    return !written && status == kOk ? 1 : status;
}

} // namespace kestrum::hc
