#include "hc_pclthresh.h"

#include "hc/planes.h"
#include "hc/switches.h"
#include "kestrum/hardcopy/ksmhe_filter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kestrum::hc {

namespace {

constexpr char kUsage[] = "%s: Correct Usage is: \n%s -d <dots per inch> \n\t -T <threshold {for "
                          "quantisation}> " HC_DITHER_GAMMA_USAGE
                          "P <perturbation level>\n\t -S <turn off Serpentine raster: 1=right only "
                          "; 2=left only>\n\t      * Dont use -S if you want a Serpentine Raster "
                          "(default)\n\t -V perform vector-pass filtering\n";

struct Settings {
    int dpi = 0, reduction = 0, perturbation = 0, threshold = 127, pass = 0;
    bool vector_pass = false;
    double gamma[3] = {1.0, 1.0, 1.0};
};

int read_switches(int argc, char **argv, const Io &io, Settings &s) {
    Switches sw(argc, argv, "d:D:g:c:R:G:B:g:VP:T:S:");
    for (int c; (c = sw.next()) != -1;) {
        const char *a = Switches::arg();
        if (gamma_switch(c, a, s.gamma))
            continue;
        switch (c) {
        case 'd':
            sscanf(a, "%d", &s.dpi);
            break;
        case 'D':
            sscanf(a, "%d", &s.reduction);
            break;
        case 'P':
            sscanf(a, "%d", &s.perturbation);
            break;
        case 'T':
            sscanf(a, "%d", &s.threshold);
            break;
        case 'S':
            sscanf(a, "%d", &s.pass);
            break;
        case 'V':
            s.vector_pass = true;
            break;
        default:
            say(io, kUsage, io.name, io.name);
            return 10;
        }
    }
    return 0;
}

int pclthresh(int argc, char **argv, const Io &io, int max_dots) {
    Settings s;
    if (const int status = read_switches(argc, argv, io, s))
        return status;
    uint8_t tables[3][256];
    for (int ch = 0; ch < 3; ++ch)
        buildgamma(tables[ch], 255, s.gamma[ch]);
    Header hd;
    if (const int status = start_stream(io, hd, max_dots, kAnySize); status != kOk)
        return status;
    const int32_t dots = hd.width;
    say(io, "%s: Generating output image of %d width and %d height.\n", io.name, dots, hd.height);
    bool failed = false;
    const auto send = [&](const std::string &bytes) {
        if (!write_out(io, bytes.data(), bytes.size()))
            failed = true;
    };
    send("\033*t" + std::to_string(s.dpi) + "R\033*r" + std::to_string(dots) + "S\033*r3U\033*r0A");
    const auto trailer = [&](int status) {
        send("\033*rB\f\r\n\r\n");
        return failed ? 1 : status;
    };

    const auto w = static_cast<size_t>(dots);
    const size_t n = plane_size(dots);
    // A line with a zero dot before it; colour lines with a guard entry on each side.
    std::vector<uint32_t> line(w + 2, 0);
    std::vector<int16_t> current(3 * (w + 2)), next(3 * (w + 2));
    std::vector<uint8_t> planes(3 * n);
    const auto read_into = [&](std::vector<int16_t> &colour) {
        if (!read_exact(io.in, line.data() + 1, 4 * w))
            return false;
        strip_n_store(line.data(), colour.data(), tables[0], tables[1], tables[2], dots, 0);
        colour[3 * (w + 1)] = colour[3 * (w + 1) + 1] = colour[3 * (w + 1) + 2] = 0;
        return true;
    };
    if (!read_into(current)) {
        say(io, "%s: Unable to read first scan line \n", io.name);
        return trailer(kShortLine);
    }
    int direction = s.pass == 2 ? -1 : 1;
    const bool serpentine = s.pass != 1 && s.pass != 2;
    const std::string plane_command = "\033*b" + std::to_string(n) + "V";
    std::string out;
    for (int32_t y = 1; y < hd.height; ++y) {
        if (!read_into(next)) {
            say(io, "%s: Unable to read scan line #%d.\n", io.name, y);
            return trailer(kShortLine);
        }
        dither_scanline(direction, current.data(), next.data(), dots, &planes[0], &planes[n],
                        &planes[2 * n], nullptr, nullptr, s.reduction, s.vector_pass, 0, 0,
                        s.threshold, s.perturbation);
        out.clear();
        for (int k = 0; k < 3; ++k) {
            out += plane_command;
            out.append(reinterpret_cast<const char *>(&planes[k * n]), n);
        }
        out += "\033*b0W";
        send(out);
        current.swap(next);
        if (serpentine)
            direction = -direction;
    }
    const int status = trailer(kOk);
    const long long total = 4LL * dots * hd.height;
    say(io, "%s: A total of %lld bytes (%lldK) of input was processed.\n", io.name, total,
        total / 1024);
    return status;
}

} // namespace

int hc_pclthresh_main(int argc, char **argv, const Io &io) {
    return pclthresh(argc, argv, io, 4000);
}

int hc_pclthresh2_main(int argc, char **argv, const Io &io) {
    return pclthresh(argc, argv, io, 1440);
}

} // namespace kestrum::hc
