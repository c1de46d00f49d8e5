#pragma once
// Colour separation with under-colour removal, shared by the separation filters.

#include "hc/stream.h"

#include <algorithm>
#include <cstdlib>

namespace kestrum::hc {

// Settings, each a fraction x 255: magenta taken out where there is cyan, yellow where there is
// magenta, the grey level above which black replaces the three inks, and black's gain.
struct UnderColour {
    int magenta_removal, yellow_removal, black_threshold, black_gain;

    // The switches -m, -y, -b and -a, each a fraction; false for another switch.
    bool set(int option, const char *fraction) {
        int *field = option == 'm'   ? &magenta_removal
                     : option == 'y' ? &yellow_removal
                     : option == 'b' ? &black_threshold
                     : option == 'a' ? &black_gain
                                     : nullptr;
        if (field)
            *field = static_cast<int>(atof(fraction) * 255);
        return field != nullptr;
    }
};

// The ink amounts (0 to 255) cyan, magenta, yellow and black of a pixel; integer arithmetic,
// divisions truncated.
inline void separate_cmyk(uint32_t pixel, const UnderColour &ucr, int out[4]) {
    int c = 255 - red_of(pixel), m = 255 - green_of(pixel), y = 255 - blue_of(pixel);
    const int k = std::min({c, m, y});
    int black = 0;
    if (k > ucr.black_threshold) {
        const int d = k - ucr.black_threshold;
        c -= d;
        m -= d;
        y -= d;
        black = d * ucr.black_gain / 255;
    }
    out[0] = std::max(0, c);
    out[1] = std::max(0, m - c * ucr.magenta_removal / 255);
    out[2] = std::max(0, y - m * ucr.yellow_removal / 255);
    out[3] = std::min(255, black);
}

} // namespace kestrum::hc
