// Tile conversion to palette indices on 8-bit devices: nearest colour, ordered 4 x 4 dither and
// the two error diffusions that carry their errors from tile to tile.
#include "pixconv.h"

#include <cstring>

namespace ksmde {
namespace {

// The 4 x 4 Bayer matrix times 256, by row and column within the tile, both modulo 4.
constexpr int kBayer[4][4] = {{0, 2048, 512, 2560},
                              {3072, 1024, 3584, 1536},
                              {768, 2816, 256, 2304},
                              {3840, 1792, 3328, 1280}};

// Packs three 5-bit levels into a 15-bit index, red highest, so (31, 0, 0) gives 31744. Each
// argument must already lie in 0..31: a larger one would spill into the neighbouring component's
// bits.
inline int cell_index(int r5, int g5, int b5) {
    return (r5 << 10) | (g5 << 5) | b5;
}

inline void split(uint32_t p, int c[3]) {
    c[0] = static_cast<int>((p >> 16) & 0xFF);
    c[1] = static_cast<int>((p >> 8) & 0xFF);
    c[2] = static_cast<int>(p & 0xFF);
}

// The carried errors of both diffusions travel in uint32_t buffers, here as the bit pattern of a
// float. Copying the bytes keeps that exact and avoids reading an object through a pointer of
// another type.
inline float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

} // namespace

void dither_none(const uint32_t *src, uint8_t *dst, const DitherTables &tables) {
    // Keeping the top five bits of each component picks the table cell: red 200 becomes level 25.
    // The top byte of the pixel is ignored.
    for (int i = 0; i < kTilePixels; ++i) {
        uint32_t p = src[i];
        dst[i] = tables.inverse_map[cell_index((p >> 19) & 31, (p >> 11) & 31, (p >> 3) & 31)];
    }
}

// Level (d + 497 x c) >> 12 lies in 0..31 for every component: 497, not 498, keeps 255 at the
// largest matrix value below 32.
void dither_ordered(const uint32_t *src, uint8_t *dst, const DitherTables &tables) {
    for (int y = 0; y < kTileSide; ++y) {
        for (int x = 0; x < kTileSide; ++x) {
            int c[3];
            split(src[y * kTileSide + x], c);
            int d = kBayer[y & 3][x & 3];
            // The matrix value acts as a rounding threshold in 4096ths. For component 128 the
            // product is 63616, or 15 x 4096 + 2176, so matrix values from 2048 up give level 16
            // and those up to 1792 give 15: half the tile's pixels each way.
            int r = (d + 497 * c[0]) >> 12, g = (d + 497 * c[1]) >> 12, b = (d + 497 * c[2]) >> 12;
            dst[y * kTileSide + x] = tables.ordered[(r * 32 + g) * 32 + b];
        }
    }
}

void dither_two_way(const uint32_t *src, uint8_t *dst, const DitherTables &tables,
                    const DiffusionInput &in, uint32_t *down, uint32_t *right) {
    const uint8_t *component[3] = {tables.red, tables.green, tables.blue};
    // The down buffer is the working row: it starts with what the row above the tile passed down.
    if (in.up_down && in.up_down[kDownWords - 1] == kErrorsInt)
        std::memcpy(down, in.up_down, sizeof(uint32_t) * kDownCells * 3);
    else
        std::memset(down, 0, sizeof(uint32_t) * kDownCells * 3);
    const bool from_left = in.left_right && in.left_right[kRightWords - 1] == kErrorsInt;
    // Cell k + 1 belongs to pixel k. The buffer words are unsigned, so the signed errors are read
    // and written through this view of them.
    auto cell = [down](int k, int ch) -> int32_t & {
        return *reinterpret_cast<int32_t *>(&down[k * 3 + ch]);
    };
    for (int r = 0; r < kTileSide; ++r) {
        int e[3] = {0, 0, 0};
        // The left tile hands over only its own last pixel's share; what the row above left for
        // pixel 0 is in cell 1 and is added here. The sum can be negative, so clamp has to accept
        // indices below zero.
        if (from_left)
            for (int ch = 0; ch < 3; ++ch)
                e[ch] = tables.clamp[static_cast<int32_t>(in.left_right[r * 3 + ch]) + cell(1, ch)];
        for (int k = 0; k < kTileSide; ++k) {
            int c[3];
            split(src[r * kTileSide + k], c);
            // With the error added a value can fall below 0 or rise above 255, and the level table
            // is indexed with it directly, so that table has to cover those margins too.
            int v[3] = {c[0] + e[0], c[1] + e[1], c[2] + e[2]};
            uint8_t i = tables.inverse_map[cell_index(tables.level[v[0]], tables.level[v[1]],
                                                      tables.level[v[2]])];
            dst[r * kTileSide + k] = i;
            for (int ch = 0; ch < 3; ++ch) {
                // A sixteenth of the incoming error is dropped so that errors die out. With
                // component 100, error 16 and a chosen colour of 100, the error left is 116 - 100
                // - 1 = 15, and 7 goes down and 7 to the right.
                int err = v[ch] - component[ch][i] - e[ch] / 16;
                int half = err / 2;
                // Pixel k overwrites its own cell, which has been used by now, for the row below,
                // while cell k + 2 still holds the previous row's error for pixel k + 1. This is
                // what lets one buffer serve both rows.
                cell(k + 1, ch) = half;
                e[ch] = tables.clamp[half + cell(k + 2, ch)];
            }
        }
        for (int ch = 0; ch < 3; ++ch)
            right[r * 3 + ch] = static_cast<uint32_t>(cell(64, ch));
    }
    down[kDownWords - 1] = kErrorsInt;
    right[kRightWords - 1] = kErrorsInt;
}

void dither_floyd_steinberg(const uint32_t *src, uint8_t *dst, const DitherTables &tables,
                            const DiffusionInput &in, uint32_t *down, uint32_t *right, float *row_a,
                            float *row_b) {
    const uint8_t *component[3] = {tables.red, tables.green, tables.blue};
    // The two row buffers must not overlap: one is read as the errors from the row above while the
    // other collects those for the row below, and they trade places after each row.
    float *incoming = row_a, *outgoing = row_b;
    if (in.up_down && in.up_down[kDownWords - 1] == kErrorsFloat)
        for (int j = 0; j < kDownCells * 3; ++j)
            incoming[j] = as_float(in.up_down[j]);
    else
        for (int j = 0; j < kDownCells * 3; ++j)
            incoming[j] = 0.0f;
    const bool from_left = in.left_right && in.left_right[kRightWords - 1] == kErrorsFloat;
    for (int r = 0; r < kTileSide; ++r) {
        // Cells 0 to 8 start cleared; every later cell is first assigned, then added to.
        for (int j = 0; j < 9 * 3; ++j)
            outgoing[j] = 0.0f;
        float e[3] = {0.0f, 0.0f, 0.0f};
        if (from_left)
            for (int ch = 0; ch < 3; ++ch)
                e[ch] = as_float(in.left_right[r * 3 + ch]) + incoming[3 + ch];
        for (int k = 0; k < kTileSide; ++k) {
            int c[3];
            split(src[r * kTileSide + k], c);
            float v[3];
            int lv[3];
            for (int ch = 0; ch < 3; ++ch) {
                v[ch] = static_cast<float>(c[ch]) + e[ch];
                // Adding 0.5 before the cast rounds positive values to the nearest integer. An
                // error limited to -20..20 gives indices from -19 to 275, which the level table
                // has to cover.
                lv[ch] = tables.level[static_cast<int>(v[ch] + 0.5f)];
            }
            uint8_t i = tables.inverse_map[cell_index(lv[0], lv[1], lv[2])];
            dst[r * kTileSide + k] = i;
            for (int ch = 0; ch < 3; ++ch) {
                // An eighth of the incoming error is dropped, then the rest is cut into
                // sixteenths. With value 100, error 8 and a chosen 91, err is (108 - 91 - 1) / 16
                // = 1, so 3 go below left, 5 below, 1 below right and 7 to the right.
                float err = (v[ch] - static_cast<float>(component[ch][i]) - e[ch] / 8.0f) / 16.0f;
                outgoing[k * 3 + ch] += 3.0f * err;
                outgoing[(k + 1) * 3 + ch] += 5.0f * err;
                // This must assign, not add: pixel k is the first to reach cell k + 2, which past
                // the cleared cells still holds values from an earlier row.
                outgoing[(k + 2) * 3 + ch] = err;
                float next = 7.0f * err + incoming[(k + 2) * 3 + ch];
                e[ch] = next < -20.0f ? -20.0f : (next > 20.0f ? 20.0f : next);
            }
        }
        for (int ch = 0; ch < 3; ++ch)
            right[r * 3 + ch] = float_bits(e[ch]);
        float *t = incoming;
        incoming = outgoing;
        outgoing = t;
    }
    // After the swap the last row's outgoing errors are in incoming.
    for (int j = 0; j < kDownCells * 3; ++j)
        down[j] = float_bits(incoming[j]);
    down[kDownWords - 1] = kErrorsFloat;
    right[kRightWords - 1] = kErrorsFloat;
}

} // namespace ksmde
