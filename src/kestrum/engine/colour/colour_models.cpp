// Red, green and blue to hue, saturation and value and back, line by line in 8 bits and for one
// colour in 16 bits.

#include "kestrum/engine/colour.h"

namespace {

// The conversions of one colour with `full` as the largest component (255 or 65535), `circle`
// hue units per circle on the way to HSV and `sector` hue units per sixth on the way back.
template <class T> struct Model {
    // `hue_factor` is hue units per degree, used by to_hsv; `sector` is hue units per 60 degrees,
    // used by to_rgb.
    double full, hue_factor, sector;

    // In 8 bits, (200, 100, 50) has a largest component of 200 and a spread of 150. Saturation is
    // 150 / 200 * 255 = 191.25, stored as 191; the hue is (100 - 50) / 150 * 60 = 20 degrees,
    // stored as 14.
    void to_hsv(T r, T g, T b, T *h, T *s, T *v) const {
        const T big = r > g ? (r > b ? r : b) : (g > b ? g : b);
        const T small = r < g ? (r < b ? r : b) : (g < b ? g : b);
        *v = big;
        const double sat = big == 0 ? 0.0 : (double(big) - small) / big * full;
        *s = static_cast<T>(sat + 0.5);
        // This also guards the divisions by d below. As big is at most `full`, a spread of 1 or
        // more gives a saturation of at least 1, so zero means black or a grey.
        if (*s == 0) {
            *h = 0;
            return;
        }
        const double d = double(big) - small;
        double hh;
        // Ties may take either branch: for r == g the red one gives 1 and the green one -1 + 2 =
        // 1, both 60 degrees.
        if (r == big)
            hh = (double(g) - b) / d;
        else if (g == big)
            hh = (double(b) - r) / d + 2;
        else
            hh = (double(r) - g) / d + 4;
        // A negative angle arises only in the red branch, when blue exceeds green: -60 becomes
        // 300.
        double degrees = hh * 60;
        if (degrees < 0)
            degrees += 360;
        *h = static_cast<T>(degrees * hue_factor + 0.5);
    }

    // The hue splits into a sixth of the circle k and a fraction f within it; one component stays
    // at v, one at the minimum m, and the third moves between them. In 8 bits (14, 191, 200) gives
    // k = 0, f = 0.328 and (200, 99, 50), so rounding can shift a component on a round trip.
    void to_rgb(T h, T s, T v, T *r, T *g, T *b) const {
        if (s == 0) {
            *r = *g = *b = v;
            return;
        }
        const double x = h / sector;
        const int k = static_cast<int>(x);
        const double f = x - k;
        const double c = double(v) * s / full;
        const double m = v - c;
        auto round = [](double value) { return static_cast<T>(value + 0.5); };
        const T up = round(m + c * f), down = round(v - c * f), low = round(m);
        switch (k) {
        case 0:
            *r = v, *g = up, *b = low;
            break;
        case 1:
            *r = down, *g = v, *b = low;
            break;
        case 2:
            *r = low, *g = v, *b = up;
            break;
        case 3:
            *r = low, *g = down, *b = v;
            break;
        case 4:
            *r = up, *g = low, *b = v;
            break;
        default:
            *r = v, *g = low, *b = down;
            break;
        }
    }
};

// 0.7083 is 255 / 360 and 42.67 is 256 / 6, so the largest 8-bit hue, 255, gives 5.98 and stays in
// the last sixth. In 16 bits the factors are 65535 / 360 and 65535 / 6.
constexpr Model<uint8_t> k8{255.0, 0.7083333333333334, 42.666666666666664};
constexpr Model<uint16_t> k16{65535.0, 182.04166666666666, 10922.5};

} // namespace

extern "C" {

void rgbbufs_to_hsvbufs(const uint8_t *red, const uint8_t *green, const uint8_t *blue, uint8_t *hue,
                        uint8_t *saturation, uint8_t *value, int32_t count) {
    // The inputs are passed by value before the outputs at the same index are written, so a buffer
    // may be converted in place.
    for (int32_t i = 0; i < count; ++i)
        k8.to_hsv(red[i], green[i], blue[i], &hue[i], &saturation[i], &value[i]);
}

void hsvbufs_to_rgbbufs(const uint8_t *hue, const uint8_t *saturation, const uint8_t *value,
                        uint8_t *red, uint8_t *green, uint8_t *blue, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        k8.to_rgb(hue[i], saturation[i], value[i], &red[i], &green[i], &blue[i]);
}

void rgb_to_hsv(uint8_t red, uint8_t green, uint8_t blue, uint8_t *hue, uint8_t *saturation,
                uint8_t *value) {
    rgbbufs_to_hsvbufs(&red, &green, &blue, hue, saturation, value, 1);
}

void hsv_to_rgb(uint8_t hue, uint8_t saturation, uint8_t value, uint8_t *red, uint8_t *green,
                uint8_t *blue) {
    hsvbufs_to_rgbbufs(&hue, &saturation, &value, red, green, blue, 1);
}

void rgb_to_hsv_16(uint16_t red, uint16_t green, uint16_t blue, uint16_t *hue, uint16_t *saturation,
                   uint16_t *value) {
    k16.to_hsv(red, green, blue, hue, saturation, value);
}

void hsv_to_rgb_16(uint16_t hue, uint16_t saturation, uint16_t value, uint16_t *red,
                   uint16_t *green, uint16_t *blue) {
    // 65535 / 10922.5 is exactly 6, a full turn with no sixth of its own; it would land in the
    // default case with a fraction of 0 and give magenta. It means red, as hue 0 does.
    k16.to_rgb(hue == 65535 ? 0 : hue, saturation, value, red, green, blue);
}

} // extern "C"
