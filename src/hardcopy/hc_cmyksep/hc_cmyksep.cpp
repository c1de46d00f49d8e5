#include "hc_cmyksep.h"

#include "hc/cmyk_files.h"
#include "hc/separation.h"
#include "hc/switches.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kestrum::hc {

void registration_columns(int64_t r, int64_t width, int64_t height, int64_t y,
                          std::vector<int64_t> &xs) {
    xs.clear();
    if (y < r || y > height - r) {
        xs.push_back(r / 2);
        xs.push_back(width - 3 * r / 2);
    }
    if ((y > r && y < 2 * r) || (y > height - 2 * r && y < height - r))
        xs.push_back(width - r / 2);
    if (y == r / 2 || y == height - r / 2) {
        for (int64_t x = 0; x < r; ++x)
            xs.push_back(x);
        for (int64_t x = width - 2 * r; x < width - r; ++x)
            xs.push_back(x);
    }
    if (y == 3 * r / 2 || y == height - 3 * r / 2)
        for (int64_t x = width - r; x < width; ++x)
            xs.push_back(x);
    // Where strokes cross, the dot is marked once.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
}

int hc_cmyksep_main(int argc, char **argv, const Io &io) {
    std::string prefix;
    int mark = 120;
    UnderColour ucr{127, 0, 0, 255};
    {
        Switches sw(argc, argv, "p:r:a:m:y:b:");
        for (int c; (c = sw.next()) != -1;) {
            const char *a = Switches::arg();
            if (ucr.set(c, a))
                continue;
            switch (c) {
            case 'p':
                prefix = a;
                break;
            case 'r':
                mark = atoi(a);
                break;
            default:
                say(io,
                    "Usage:\n%s [-m ucrm] [-y ucry] [-b ucrb] [-a addb] [-p file-prefix] [-r "
                    "registration width] \n\t-m\tMagenta under color removal from Cyan, default = "
                    "0.50\n\t-y\tYellow under color removal from Magenta, detault = "
                    "0.0\n\t-b\tThreshold for Black removal from C,M and Y, default = "
                    "0.00\n\t-a\tAdditive failure correction for Black, default = "
                    "1.0\n\t-p\tfile-prefix for output file naming\n\t-r\twidth in pixels for "
                    "registration '+' mark on image (DEFAULT = 120)\n",
                    io.name);
                return 10;
            }
        }
    }
    Header hd;
    if (const int status = start_stream(io, hd, 32768, kAnySize))
        return status;
    char extra[512];
    snprintf(extra, sizeof extra,
             "Magenta under color removal from Cyan is %f\nYellow under color removal from "
             "magenta is %f\nBlack under color removal threshold\tis %f\nBlack additive "
             "correction is %f\n",
             ucr.magenta_removal / 255.0, ucr.yellow_removal / 255.0, ucr.black_threshold / 255.0,
             ucr.black_gain / 255.0);
    CmykFiles files(io);
    if (!files.create(prefix, hd.width, hd.height, extra))
        return 1;
    LineReader lines(io, hd);
    uint8_t *plane[4] = {files.plane(0), files.plane(1), files.plane(2), files.plane(3)};
    std::vector<int64_t> marks;
    const int status = lines.each([&](const uint32_t *line, int32_t y) {
        for (int32_t x = 0; x < hd.width; ++x) {
            int v[4];
            separate_cmyk(line[x], ucr, v);
            for (int i = 0; i < 4; ++i)
                plane[i][static_cast<size_t>(x)] = static_cast<uint8_t>(255 - v[i]);
        }
        registration_columns(mark, hd.width, hd.height, y, marks);
        for (int64_t x : marks)
            if (x >= 0 && x < hd.width)
                for (auto &p : plane)
                    p[static_cast<size_t>(x)] =
                        static_cast<uint8_t>(255 - p[static_cast<size_t>(x)]);
        files.write_line();
    });
    if (status != kOk)
        return status;
    return files.finish() ? kOk : 1;
}

} // namespace kestrum::hc
