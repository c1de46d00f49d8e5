// The 8-bit palettes over the entries that the window system leaves free: the colour cube, the
// colour-drape palette of hues at several intensities, and the nearest free colour of each
// reserved entry.

#include "kestrum/engine/colour.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

// Fills the list in ascending order and returns its length. The buffer needs room for 256 entries,
// since nothing may be reserved.
int32_t list_free(uint8_t *free_indices, int32_t reserved_count, const uint8_t *reserved) {
    int32_t n = 0;
    for (int32_t i = 0; i < 256; ++i)
        if (!is_reserved(i, reserved, reserved_count))
            free_indices[n++] = static_cast<uint8_t>(i);
    return n;
}

// `from` is the product of the three level counts, the number of entries that the cube occupies.
struct CubeLevels {
    int32_t from, red, green, blue;
};

// The largest cube that the free indices hold, by their number.
constexpr CubeLevels kCubes[] = {
    {256, 8, 8, 4}, {245, 7, 7, 5}, {224, 7, 8, 4}, {196, 7, 7, 4}, {168, 6, 7, 4},
    {147, 7, 7, 3}, {108, 6, 6, 3}, {75, 5, 5, 3},  {50, 5, 5, 2},  {32, 4, 4, 2},
    {18, 3, 3, 2},  {8, 2, 2, 2},   {1, 1, 1, 1},   {0, 0, 0, 0},
};

// Spreads the levels evenly from 0 to 65535: level 3 of 8 is 3 * 65535 / 7 = 28086. A single level
// gives 0 and avoids dividing by zero.
uint16_t level(int32_t i, int32_t count) {
    return count > 1 ? static_cast<uint16_t>(i * 65535 / (count - 1)) : 0;
}

// A colour of the 24-bit table at intensity t: reduced to 8 bits, its value replaced, and back
// in 16 bits.
void at_intensity(const PaletteEntry &colour, double t, PaletteEntry *out) {
    // Rounds to the nearest high byte, 0x1280 to 0x13, but leaves 0xFF alone, where adding 1 would
    // wrap to 0.
    auto eight = [](uint16_t c) {
        int high = c >> 8;
        return static_cast<uint8_t>(high < 255 && (c & 0x80) ? high + 1 : high);
    };
    uint8_t h, s, v, r, g, b;
    rgb_to_hsv(eight(colour.red), eight(colour.green), eight(colour.blue), &h, &s, &v);
    // Hue and saturation are kept and only the value is replaced, so t must lie between 0 and 1; t
    // = 0.5 gives 128.
    hsv_to_rgb(h, s, static_cast<uint8_t>(t * 255 + 0.5), &r, &g, &b);
    out->red = static_cast<uint16_t>(r * 256);
    out->green = static_cast<uint16_t>(g * 256);
    out->blue = static_cast<uint16_t>(b * 256);
}

} // namespace

extern "C" {

// A null list means that nothing is reserved, whatever the count says.
int is_reserved(int32_t index, const uint8_t *reserved, int32_t count) {
    for (int32_t i = 0; reserved != nullptr && i < count; ++i)
        if (reserved[i] == index)
            return 1;
    return 0;
}

// The rows run from large to small, so the first that fits is the largest. With 240 free entries
// it is 7 x 8 x 4 = 224, which leaves 16 unused. The last row accepts 0, so the three level counts
// are set in every case.
int32_t setup_rgb8_params(uint8_t *free_indices, int32_t *red_levels, int32_t *green_levels,
                          int32_t *blue_levels, int32_t reserved_count, const uint8_t *reserved) {
    const int32_t n = list_free(free_indices, reserved_count, reserved);
    for (const CubeLevels &c : kCubes)
        if (n >= c.from) {
            *red_levels = c.red;
            *green_levels = c.green;
            *blue_levels = c.blue;
            break;
        }
    return n;
}

void setup_rgb8_lut(PaletteEntry *palette, int32_t reserved_count, const uint8_t *reserved) {
    uint8_t free_indices[256];
    int32_t r = 0, g = 0, b = 0;
    setup_rgb8_params(free_indices, &r, &g, &b, reserved_count, reserved);
    for (int32_t i = 0; i < r; ++i)
        for (int32_t j = 0; j < g; ++j)
            for (int32_t k = 0; k < b; ++k) {
                // Blue varies fastest. In the 8 x 8 x 4 cube, levels (1, 2, 3) take position (1 *
                // 8 + 2) * 4 + 3 = 43 of the free list. Positions stay below the number of free
                // entries; reserved and left-over palette entries are not touched.
                PaletteEntry &e = palette[free_indices[(i * g + j) * b + k]];
                e.pixel = free_indices[(i * g + j) * b + k];
                e.red = level(i, r);
                e.green = level(j, g);
                e.blue = level(k, b);
            }
}

int32_t setup_cd8_params(uint8_t *free_indices, int32_t *hue_count, int32_t *intensity_count,
                         int32_t reserved_count, const uint8_t *reserved) {
    list_free(free_indices, reserved_count, reserved);
    // Starting from 255 rather than 256 sets one entry aside for black.
    const int32_t f = 255 - (reserved_count > 0 ? reserved_count : 0);
    int32_t l = 0, h = 0;
    if (f > 0) {
        // One group of intensities is given to white, hence the - 1. With 20 entries reserved, f =
        // 235, so there are 9 intensities and 26 - 1 = 25 hues: 1 + 9 + 225 = 235 entries. For f
        // of 1 or more the root is at least 1, so the division is defined.
        l = f < 90 ? static_cast<int32_t>(std::sqrt(static_cast<double>(f))) : 9;
        h = f / l - 1;
    }
    *intensity_count = l;
    *hue_count = h;
    return h;
}

void cdlut24_to_cdlut8(const PaletteEntry *table24, PaletteEntry *palette, int32_t reserved_count,
                       const uint8_t *reserved) {
    uint8_t free_indices[256];
    int32_t hues = 0, levels = 0;
    setup_cd8_params(free_indices, &hues, &levels, reserved_count, reserved);
    // The parameters above rest on the count passed in; this counts the entries that are really
    // free and bounds the filling loops.
    int32_t available = 0;
    for (int32_t i = 0; i < 256; ++i)
        available += is_reserved(i, reserved, reserved_count) ? 0 : 1;
    // Without a free entry, free_indices holds nothing that take() could read.
    if (available == 0)
        return;
    int32_t next = 0;
    // Hands out free entries in ascending order and stamps their pixel number. Callers must check
    // `next` against `available` first.
    auto take = [&]() -> PaletteEntry & {
        PaletteEntry &e = palette[free_indices[next]];
        e.pixel = free_indices[next++];
        return e;
    };
    PaletteEntry &black = take();
    black.red = black.green = black.blue = 0;
    const PaletteEntry white{0, 65535, 65535, 65535, 0};
    // Starts at 1 because intensity 0 is the black entry, which all the ramps share.
    for (int32_t i = 1; i <= levels && next < available; ++i)
        at_intensity(white, double(i) / levels, &take());
    for (int32_t j = 0; j < hues; ++j) {
        // Hues are picked evenly over the 256 entries of the table: with 25 of them, j = 1 takes
        // entry 10 and j = 24 takes entry 255.
        const PaletteEntry &colour = table24[hues > 1 ? j * 255 / (hues - 1) : 0];
        for (int32_t i = 1; i <= levels && next < available; ++i)
            at_intensity(colour, double(i) / levels, &take());
    }
}

// Free entries map to themselves. For a reserved one, the index is read as fields of 2, 3 and 3
// bits and the search goes outwards by distance, where a step of the top field counts 2 and a step
// of the others 1. If nothing is free up to distance 15, the entry keeps mapping to itself.
void get_closest_rgb(int32_t reserved_count, const uint8_t *reserved, uint8_t *map) {
    for (int32_t i = 0; i < 256; ++i)
        map[i] = static_cast<uint8_t>(i);
    for (int32_t n = 0; reserved != nullptr && n < reserved_count; ++n) {
        const int r = reserved[n];
        const int top = r >> 6, middle = (r >> 3) & 7, low = r & 7;
        bool found = false;
        // Offsets 0, +1, -1, +2, -2 ... up to `limit`.
        auto offset = [](int i) { return i == 0 ? 0 : (i % 2 ? (i + 1) / 2 : -(i / 2)); };
        // For index 73 (fields 1, 1, 1) distance 1 tries 74, 72, 81 and 65 in that order; the top
        // field first moves at distance 2.
        for (int distance = 1; distance <= 15 && !found; ++distance)
            for (int i = 0; !found && std::abs(offset(i)) <= distance / 2; ++i) {
                const int dt = offset(i), rest = distance - 2 * std::abs(dt);
                for (int j = 0; !found && std::abs(offset(j)) <= rest; ++j) {
                    const int dm = offset(j), dl = rest - std::abs(dm);
                    for (int sign : {1, -1}) {
                        const int t = top + dt, m = middle + dm, l = low + sign * dl;
                        // Rejects steps outside a field, which would otherwise spill into the bits
                        // of its neighbour.
                        if (t >= 0 && t <= 3 && m >= 0 && m <= 7 && l >= 0 && l <= 7) {
                            const int candidate = t << 6 | m << 3 | l;
                            if (!is_reserved(candidate, reserved, reserved_count)) {
                                map[r] = static_cast<uint8_t>(candidate);
                                found = true;
                                break;
                            }
                        }
                        // With no offset left for the low field, both signs name the same
                        // candidate.
                        if (dl == 0)
                            break;
                    }
                }
            }
    }
}

} // extern "C"
