#pragma once
// Renders PostScript with stock Ghostscript (-dSAFER) into a raw PPM picture, so that tests can
// judge what the generated text draws.

#include "test_support.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ps_test {

struct Picture {
    int status = -1;    // Ghostscript's exit status
    std::string output; // what it printed
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows from the top
    // The pixel at device position (x, y), y counted up from the bottom as PostScript does.
    const uint8_t *at(int x, int y) const {
        return &rgb[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) +
                     static_cast<size_t>(x)) *
                    3];
    }
    bool dark(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height || rgb.empty())
            return false;
        const uint8_t *p = at(x, y);
        return p[0] + p[1] + p[2] < 3 * 128;
    }
};

inline Picture render(const std::string &postscript, int width, int height) {
    kestrum_test::TempDir dir;
    const std::string in = dir.file("page.ps"), out = dir.file("page.ppm");
    kestrum_test::write_file(in, postscript);
    Picture pic;
    const std::string cmd = "gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -g" +
                            std::to_string(width) + "x" + std::to_string(height) +
                            " -sOutputFile=" + kestrum_test::shell_quote(out) + " " +
                            kestrum_test::shell_quote(in) + " 2>&1";
    int rc = -1;
    pic.output = kestrum_test::command_output(cmd, rc);
    pic.status = rc;
    const std::string ppm = kestrum_test::read_file(out);
    // "P6", width, height and the largest value, with comment lines between.
    size_t pos = 0;
    int fields[4] = {0, 0, 0, 0};
    int got = 0;
    while (pos < ppm.size() && got < 4) {
        if (ppm[pos] == '#') {
            pos = ppm.find('\n', pos);
            if (pos == std::string::npos)
                break;
        } else if (isspace(static_cast<unsigned char>(ppm[pos]))) {
            ++pos;
        } else if (got == 0) {
            pos += 2; // "P6"
            ++got;
        } else {
            fields[got++] = atoi(ppm.c_str() + pos);
            while (pos < ppm.size() && isdigit(static_cast<unsigned char>(ppm[pos])))
                ++pos;
        }
    }
    pic.width = fields[1];
    pic.height = fields[2];
    if (got == 4 && pos < ppm.size()) {
        const size_t start = pos + 1;
        const size_t size = static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height) * 3;
        if (ppm.size() >= start + size)
            pic.rgb.assign(ppm.begin() + static_cast<long>(start),
                           ppm.begin() + static_cast<long>(start + size));
    }
    return pic;
}

} // namespace ps_test
