/*
 * Turns an image stream into one print job: control sequences with media, sharpness and size, then
 * the rows, then a form feed. The switches are settled first, and start_stream must succeed before
 * the lead-in is built, since that carries the image's width and height. Lines then pass one at a
 * time through a buffer that the callback reuses.
 */
#include "hc_mediaprint.h"

#include "hc/switches.h"

#include <cstring>
#include <string>
#include <vector>

namespace kestrum::hc {

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// Low byte first: 5950 (0x173E) becomes 3E 17.
std::string le16(int32_t v) {
    return bytes({v & 0xFF, v >> 8 & 0xFF});
}

} // namespace

int hc_mediaprint_main(int argc, char **argv, const Io &io) {
    bool special = false;
    char sharpness = '4';
    {
        Switches sw(argc, argv, "m:s:");
        for (int c; (c = sw.next()) != -1;) {
            if (c == 'm') {
                special = strncmp(Switches::arg(), "SA4", 3) == 0;
            } else if (c == 's' && Switches::arg()[0] != '\0') {
                // The character itself goes into the lead-in, unconverted; an empty argument falls
                // through to the usage text.
                sharpness = Switches::arg()[0];
            } else {
                say(io,
                    "%s: Usage: %s [-m media_format] [-s sharpness_factor]\nSwitches, which are "
                    "optional, are:\n   -m media format: either \"A4\" for standard A4,or \"SA4\" "
                    "for special A4 size\n   -s sharpness factor: from 0, the minimum, through 4, "
                    "for maximum sharpness\n   (DEFAULTS: \"A4\" media size, and maximum "
                    "sharpness(4))\n",
                    io.name, io.name);
                return 1;
            }
        }
    }
    Header hd;
    if (const int status = start_stream(io, hd, 5950, kAnySize))
        return status;
    // The lead-in is the character "0" (the first of the text "0x11"), as the printer has had it.
    std::string head = "0" + bytes({0x1B, 0x5A});
    head += bytes({0x1B, 0x23, 0x50, special ? 0x32 : 0x30});
    head += bytes(
        {0x1B, 0x26, 0x41, 0x31, 0x1B, 0x26, 0x49, 0x30, 0x1B, 0x23, 0x4C, 0x08, 0x1B, 0x23, 0x45});
    head += sharpness;
    head += bytes({0x1B, 0x26, 0x48}) + le16(hd.width);
    head += bytes({0x1B, 0x26, 0x56}) + le16(hd.height);
    head += bytes({0x1B, 0x4F});
    // A failed write is told and writing goes on; the filter then ends with 1.
    bool written = write_out(io, head.data(), head.size());
    LineReader lines(io, hd);
    const size_t w = static_cast<size_t>(hd.width);
    // One line as three runs of w bytes: with w = 2, bytes 0-1 are red, 2-3 green and 4-5 blue.
    std::vector<uint8_t> rows(3 * w);
    const int status = lines.each([&](const uint32_t *line, int32_t) {
        for (size_t x = 0; x < w; ++x) {
            rows[x] = red_of(line[x]);
            rows[w + x] = green_of(line[x]);
            rows[2 * w + x] = blue_of(line[x]);
        }
        // The write stands before && so that it still happens after an earlier failure.
        written = write_out(io, rows.data(), rows.size()) && written;
    });
    const char end = 0x0C;
    written = write_out(io, &end, 1) && written;
    // A bad status from the reading wins; a failed write changes kOk alone into 1.
    return !written && status == kOk ? 1 : status;
}

} // namespace kestrum::hc
