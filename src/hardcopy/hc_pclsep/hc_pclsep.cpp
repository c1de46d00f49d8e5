/*
 * Separates colour lines into black, cyan, magenta and yellow dots and sends them as PCL raster
 * planes. The switches fill Settings, which separate applies to the dots to get four ink amounts;
 * a 5 x 5 screen turns those into bits. With compression on, the planes go through pcl_mode2 one
 * by one, so their transfers differ in length. A failed write is remembered and the run goes on,
 * ending with 1.
 */
#include "hc_pclsep.h"

#include "hc/planes.h"
#include "hc/switches.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::hc {

namespace {

// The multiples of 10 from 10 to 250, once each. Ink prints where it reaches the threshold, so 100
// sets 10 dots of 25, below 10 none and from 250 all.
constexpr uint8_t kScreen[25] = {10,  140, 60,  170, 30,  200, 100, 230, 120, 210, 80,  190, 50,
                                 160, 90,  240, 130, 220, 110, 250, 40,  150, 70,  180, 20};

constexpr char kUsage[] =
    "Usage:\nhc_epssep [-m ucrm] [-y ucry] [-b ucrb] [-a addb] [-d dpi]\n\t-c\tcompression, "
    "default is none\n\t-d\tdpi, default is 150\n\t-m\tMagenta under color removal from Cyan, "
    "default = 0.50\n\t-y\tYellow under color removal from Magenta, detault = 0.0\n\t-b\tThreshold "
    "for Black removal from C,M and Y, default = 0.00\n\t-a\tAdditive failure correction for "
    "Black, default = 1.0\n";

// The four correction settings are fractions scaled by 255, so the usage text's 0.50 is 127.
struct Settings {
    int ucrb = 0, addb = 255, ucrm = 127, ucry = 0, dpi = 150;
    bool compress = false;
};

// Truncates: "0.5" gives 127. Text that is not a number gives 0, and values above 1 are not
// limited here.
int fraction(const char *argument) {
    return static_cast<int>(atof(argument) * 255);
}

struct Inks {
    int black, cyan, magenta, yellow;
};

// Moves the grey share above ucrb from the three inks to black, then lowers magenta by a part of
// cyan and yellow by a part of magenta. With the defaults, red 55, green 105, blue 155 gives inks
// 200, 150, 100; 100 moves to black, leaving 100, 50, 0, and magenta drops by 100 * 127 / 255 = 49
// to 1.
Inks separate(uint32_t dot, const Settings &s) {
    int c = 255 - red_of(dot), m = 255 - green_of(dot), y = 255 - blue_of(dot);
    const int k = std::min({c, m, y});
    int black = 0;
    if (k > s.ucrb) {
        const int g = k - s.ucrb;
        c -= g;
        m -= g;
        y -= g;
        black = g * s.addb / 255;
    }
    // Yellow is corrected with m as it stood before magenta's own correction.
    return {std::min(black, 255), std::max(c, 0), std::max(m - c * s.ucrm / 255, 0),
            std::max(y - m * s.ucry / 255, 0)};
}

} // namespace

// Packs a row by PCL method 2; s marks where the pending literal begins and i the byte under test.
// The bytes 1 1 2 3 3 3 become FF 01, a literal 2, then FE 03. The caller must provide room for
// the control bytes as well.
size_t pcl_mode2(const uint8_t *p, size_t n, uint8_t *out) {
    size_t o = 0;
    const auto literal = [&](size_t from, size_t to) { put_literal(p, from, to, out, o); };
    size_t s = 0;
    for (size_t i = 0; i + 2 < n;) {
        // A pair counts as a run just when no literal is pending; after pending bytes it takes
        // three equal ones, since breaking a literal for two saves nothing.
        if (p[i] != p[i + 1] || (i != s && p[i] != p[i + 2])) {
            ++i;
            continue;
        }
        literal(s, i);
        size_t run = 2;
        while (i + run < n && p[i + run] == p[i])
            ++run;
        const uint8_t b = p[i];
        i += run;
        // 0x81 is 1 - 128, the longest run. A run of 300 goes out as 128, 128 and 44; one of 129
        // leaves a single byte for the else branch.
        for (; run > 128; run -= 128) {
            out[o++] = 0x81;
            out[o++] = b;
        }
        if (run > 1) {
            out[o++] = static_cast<uint8_t>(1 - static_cast<int>(run));
            out[o++] = b;
            s = i;
        } else {
            s = i - 1; // the last byte of the run opens the next literal
        }
    }
    // Also sends the last bytes of the row, which the loop leaves untested.
    literal(s, n);
    return o;
}

int hc_pclsep_main(int argc, char **argv, const Io &io) {
    Settings s;
    {
        Switches sw(argc, argv, "ca:d:m:y:b:");
        for (int c; (c = sw.next()) != -1;) {
            const char *a = Switches::arg();
            switch (c) {
            case 'c':
                s.compress = true;
                break;
            case 'a':
                s.addb = fraction(a);
                break;
            case 'b':
                s.ucrb = fraction(a);
                break;
            case 'd':
                s.dpi = static_cast<int>(atof(a));
                break;
            case 'm':
                s.ucrm = fraction(a);
                break;
            case 'y':
                s.ucry = fraction(a);
                break;
            default:
                say(io, "%s", kUsage);
                return 10;
            }
        }
    }
    Header hd;
    if (const int status = start_stream(io, hd, 65535, kAnySize); status != kOk)
        return status;
    bool failed = false;
    const auto send = [&](const std::string &bytes) {
        if (!write_out(io, bytes.data(), bytes.size()))
            failed = true;
    };
    // Resets the printer, sets resolution, compression method (2 or none), raster width and
    // height, then starts raster graphics.
    send("\033E\033*t" + std::to_string(s.dpi) + "R" + (s.compress ? "\033*b2M" : "\033*b0M") +
         "\033*r" + std::to_string(hd.width) + "S\033*r" + std::to_string(hd.height) + "T\033*r0A");
    const size_t n = plane_size(hd.width);
    // packed has spare room because a plane without runs grows by its control bytes.
    std::vector<uint8_t> planes(4 * n), packed(n + n / 128 + 2);
    std::string out;
    LineReader lines(io, hd);
    const int status = lines.each([&](const uint32_t *px, int32_t y) {
        std::fill(planes.begin(), planes.end(), 0);
        for (int32_t x = 0; x < hd.width; ++x) {
            const int t = kScreen[(y % 5) + 5 * (x % 5)];
            const Inks ink = separate(px[x], s);
            // A black dot takes no colour beneath it, so the other three tests are skipped.
            if (ink.black >= t) {
                set_dot(&planes[0], static_cast<size_t>(x));
                continue;
            }
            if (ink.cyan >= t)
                set_dot(&planes[n], static_cast<size_t>(x));
            if (ink.magenta >= t)
                set_dot(&planes[2 * n], static_cast<size_t>(x));
            if (ink.yellow >= t)
                set_dot(&planes[3 * n], static_cast<size_t>(x));
        }
        out.clear();
        for (int k = 0; k < 4; ++k) {
            const uint8_t *data = &planes[k * n];
            size_t count = n;
            if (s.compress) {
                // packed is overwritten by the next plane, so its bytes are appended to out within
                // this pass.
                count = pcl_mode2(data, n, packed.data());
                data = packed.data();
            }
            // The first three planes go with V and yellow, the last, with W, which ends the row.
            out += "\033*b" + std::to_string(count) + (k == 3 ? "W" : "V");
            out.append(reinterpret_cast<const char *>(data), count);
        }
        send(out);
    });
    // The closing reset follows a complete image; a failed write outranks the reading status.
    if (status != kOk)
        return failed ? 1 : status;
    send("\033E");
    return failed ? 1 : kOk;
}

} // namespace kestrum::hc
