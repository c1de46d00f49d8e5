// Pieces of a filter's own dither: splitting pixels into channels through tables, one line of a
// serpentine error-diffusion dither, gamma tables and rounding.
#include "kestrum/hardcopy/ksmhe_filter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool grey(const int16_t *t) {
    return t[0] == t[1] && t[1] == t[2];
}

// Bit 7 of a byte is its leftmost dot: index 10 sets 0x20 in byte 1. Bits are only ever added, so
// a plane must be cleared before its first dot.
void set_bit(uint8_t *plane, int index) {
    plane[index >> 3] = static_cast<uint8_t>(plane[index >> 3] | (0x80 >> (index & 7)));
}

// Adds a share of the current dot's error to one channel of a neighbour, within the rules: no
// error from a coloured dot into a grey neighbour, and with the clamp only into values 6 to 249.
void give(int16_t *neighbour, int ch, double share, bool from_grey, int clamp) {
    // A grey dot passes equal shares to all three channels, so a grey neighbour stays grey
    // whichever dots feed it.
    if (!from_grey && grey(neighbour))
        return;
    // A refused share is dropped, not passed to another neighbour.
    if (clamp && (neighbour[ch] < 6 || neighbour[ch] > 249))
        return;
    neighbour[ch] = static_cast<int16_t>(neighbour[ch] + flt2i16(share));
}

} // namespace

extern "C" {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int flt2i16(double x) {
    return x >= 0 ? static_cast<int>(x + 0.5) : static_cast<int>(x - 0.5);
}

void buildgamma(uint8_t *table, int length, double gamma) {
    if (!table || length <= 0 || gamma == 0)
        return;
    for (int i = 0; i <= length; ++i) {
        const int v =
            static_cast<int>(length * std::pow(static_cast<double>(i) / length, 1.0 / gamma) + 0.5);
        table[i] = static_cast<uint8_t>(v < length ? v : length);
    }
}

// The loop includes count itself, so pixels must hold count + 1 entries and out three times as
// many values. The tables are read only for types 0 and 1; a type outside 0 to 2 stores the
// channels unchanged.
int strip_n_store(const uint32_t *pixels, int16_t *out, const uint8_t *red, const uint8_t *green,
                  const uint8_t *blue, int count, int type) {
    const uint8_t *tables[3] = {red, green, blue};
    for (int i = 0; i <= count; ++i)
        for (int ch = 0; ch < 3; ++ch) {
            const int v = static_cast<int>((pixels[i] >> (16 - 8 * ch)) & 0xFF);
            int s = v;
            if (type == 0)
                s = tables[ch][v];
            else if (type == 1)
                s = 255 - tables[ch][v];
            else if (type == 2)
                s = 255 - v;
            out[3 * i + ch] = static_cast<int16_t>(s);
        }
    return 0;
}

// Dots are numbered from 1 to count. Error also lands in slots 0 and count + 1, so current and
// next each need 3 * (count + 2) values. Shares for the following line build up in next, which the
// caller passes as current on the next call, with direction reversed for a serpentine path.
int dither_scanline(int direction, int16_t *current, int16_t *next, int count, uint8_t *plane1,
                    uint8_t *plane2, uint8_t *plane3, uint8_t *black, uint8_t *bytes,
                    int attenuation, int clamp, int black_flag, int byte_output, int threshold,
                    int jitter) {
    const size_t plane_bytes = static_cast<size_t>(count + 7) / 8;
    memset(plane1, 0, plane_bytes);
    memset(plane2, 0, plane_bytes);
    memset(plane3, 0, plane_bytes);
    if (black_flag)
        memset(black, 0, plane_bytes);
    uint8_t *planes[3] = {plane1, plane2, plane3};
    const int step = direction < 0 ? -1 : 1;
    double t = threshold;
    for (int walked = 0; walked < count; ++walked) {
        const int dot = step > 0 ? 1 + walked : count - walked;
        // The change is added to t, so it lasts for the rest of this line; the next call starts
        // from threshold again.
        if (jitter && walked > 0 && walked % 4 == 0)
            t += (static_cast<double>(rand()) / 32767 - 0.5) * jitter;
        int16_t *here = current + 3 * dot;
        const bool from_grey = grey(here);
        bool on[3];
        for (int ch = 0; ch < 3; ++ch) {
            on[ch] = here[ch] > t;
            // An inked dot counts as 255, so a value of 200 above the threshold leaves -55. An
            // attenuation of 60 would halve that to -27.5.
            double e = on[ch] ? here[ch] - 255 : here[ch];
            if (attenuation && e > -attenuation && e < attenuation)
                e /= 2;
            // The fourth share is whatever the other three leave. An error of 100 splits into
            // 43.75, 31.25, 18.75 and 6.25, which give rounds to 44, 31, 19 and 6.
            const double ahead = 7 * e / 16, below = 5 * e / 16, behind = 3 * e / 16;
            give(current + 3 * (dot + step), ch, ahead, from_grey, clamp);
            give(next + 3 * dot, ch, below, from_grey, clamp);
            give(next + 3 * (dot - step), ch, behind, from_grey, clamp);
            give(next + 3 * (dot + step), ch, e - (ahead + below + behind), from_grey, clamp);
        }
        // Planes count dots from 0, whereas bytes below keeps the numbering from 1 and leaves its
        // first three entries alone.
        const int index = dot - 1;
        // One black dot replaces the three coloured ones, so a dot is never set in both black and
        // a colour plane.
        if (black_flag && on[0] && on[1] && on[2]) {
            set_bit(black, index);
        } else {
            for (int ch = 0; ch < 3; ++ch)
                if (on[ch])
                    set_bit(planes[ch], index);
        }
        if (byte_output)
            for (int ch = 0; ch < 3; ++ch)
                bytes[3 * dot + ch] = on[ch] ? 255 : 0;
    }
    return 0;
}

} // extern "C"
