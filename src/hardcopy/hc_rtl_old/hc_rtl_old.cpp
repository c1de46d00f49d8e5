#include "hc_rtl_old.h"

#include "hc/switches.h"
#include "hpgl2/hpgl2.h"
#include "hpgl2/method_flags.h"
#include "kestrum/hardcopy/ksmhe_filter.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::hc {

namespace w = hpgl2::plain;

namespace {

constexpr char kUsage[] =
    "%s: Correct Usage is: \n%s -d <dots per inch>\n\t -T <threshold {for quantisation}> \n\t -D "
    "<dither reduction coefficient {higher=less dither}> \n\t -R <gamma number for Red, default = "
    "1.0>\n\t -G <gamma number for Green, default = 1.0>\n\t -B <gamma number for Blue, default = "
    "1.0>\n\t -g <gamma number for Red, Green and Blue, default = 1.0>\n\t\t\t* All gamma "
    "switches adjust the image's colour-map\n\t\t\tGamma = 1   => no change\n\t\t\tGamma > 1   => "
    "lighten image\n\t\t\tGamma < 1   => darken image\n\t -c <compression flag: 1/2/3/4/5 \n\t -h "
    "set border off\n\t -P <perturbation level>\n\t -S <turn off Serpentine raster: 1=right only ; "
    "2=left only>\n\t      * Dont use -S if you want a Serpentine Raster (default)\n\t -V perform "
    "vector-pass filtering\n";

double gamma_of(const char *argument) {
    const double g = atof(argument);
    return g > 0 ? g : 0.0001;
}

} // namespace

int hc_rtl_old_main(int argc, char **argv, const Io &io) {
    int dpi = 300, base_threshold = 127, reduction = 0, perturbation = 0, serpentine = 0;
    bool vector_pass = false, border = true;
    double gamma[3] = {1.0, 1.0, 1.0};
    uint8_t methods[4] = {};
    {
        Switches sw(argc, argv, "d:D:g:c:R:G:B:g:hVS:XP:T:");
        for (int c; (c = sw.next()) != -1;) {
            const char *a = Switches::arg();
            switch (c) {
            case 'd':
                dpi = atoi(a);
                break;
            case 'T':
                base_threshold = atoi(a);
                break;
            case 'D':
                reduction = atoi(a);
                break;
            case 'R':
                gamma[0] = gamma_of(a);
                break;
            case 'G':
                gamma[1] = gamma_of(a);
                break;
            case 'B':
                gamma[2] = gamma_of(a);
                break;
            case 'g':
                for (double &g : gamma)
                    if (g == 1.0)
                        g = gamma_of(a);
                break;
            case 'c':
                hpgl2::add_method_flag(methods, a);
                break;
            case 'h':
                border = false;
                break;
            case 'P':
                perturbation = atoi(a);
                break;
            case 'S':
                serpentine = atoi(a);
                break;
            case 'V':
                vector_pass = true;
                break;
            case 'X':
                break;
            default:
                say(io, kUsage, io.name, io.name);
                return 10;
            }
        }
    }
    uint8_t tables[3][256];
    for (int ch = 0; ch < 3; ++ch)
        buildgamma(tables[ch], 255, gamma[ch]);

    Header hd;
    if (const int status = start_stream(io, hd, 32767, kAnySize); status != kOk)
        return status;
    const std::string caption =
        "Kestrum 5.1 RTL file plotted on the HP DesignJet 650C(" + std::to_string(dpi) + " dpi)";
    if (const int status =
            w::designjet_page(io, hd.width, hd.height, dpi, caption.c_str(), border, 3, methods))
        return status;

    const auto width = static_cast<size_t>(hd.width);
    // Lines with a zero pixel on each side; working rows of red, green, blue values with a
    // margin pixel on each side (the row being dithered and the one below it).
    std::vector<uint32_t> line(width + 2, 0);
    std::vector<int16_t> current(3 * (width + 2)), next(3 * (width + 2));
    std::vector<uint8_t> work(3 * (width + 2));
    const auto finish = [&](int status) {
        w::hpb_raster_end();
        w::hpb_plot(0, 0, 999);
        return w::hpb_write_failed() ? 1 : status;
    };
    const auto read_into = [&](std::vector<int16_t> &row) {
        if (!read_exact(io.in, line.data() + 1, 4 * width))
            return false;
        strip_n_store(line.data(), row.data(), tables[0], tables[1], tables[2], hd.width + 1, 0);
        return true;
    };
    int threshold = base_threshold;
    int direction = serpentine == 2 ? -1 : 1;
    const auto dither_and_write = [&] {
        dither_scanline(direction, current.data(), next.data(), hd.width, w::hpb_plane_row(1),
                        w::hpb_plane_row(2), w::hpb_plane_row(3), nullptr, work.data(), reduction,
                        vector_pass, 0, 1, threshold, perturbation / 4);
        w::hpb_raster_row_planes();
    };

    if (!read_into(current)) {
        say(io, "%s: Unable to read first scan line \n", io.name);
        return finish(kShortLine);
    }
    for (int32_t e = 1; e < hd.height; ++e) {
        if (!read_into(next)) {
            say(io, "%s: Unable to read scan line #%d.\n", io.name, e);
            return finish(kShortLine);
        }
        if (perturbation != 0)
            threshold = static_cast<int>(
                (static_cast<double>(rand()) / RAND_MAX - 0.5) * perturbation + base_threshold);
        dither_and_write();
        current.swap(next);
        if (serpentine == 0)
            direction = -direction;
    }
    // The last line has no line below it to take its error.
    std::fill(next.begin(), next.end(), 0);
    dither_and_write();
    return finish(kOk);
}

} // namespace kestrum::hc
