#pragma once
// Conversion of one 64 x 64 tile of 0x00RRGGBB pixels into a device's own pixel format: bytes
// blue, green, red at 32 and 24 bits, 5-5-5 or 5-6-5 words at 16 bits, palette indices at 8 bits
// (four dither types). Output rows are contiguous: a tile row in the device format is exactly
// 64 pixels wide.

#include <cstdint>

namespace ksmde {

inline constexpr int kTileSide = 64;
inline constexpr int kTilePixels = kTileSide * kTileSide;

// Error buffers of one output image. Cell k of a row buffer is three 32-bit values (red, green,
// blue); the word after the cells tells what they hold, so that a neighbour converted with the
// other diffusion type passes no errors (its bits are no numbers of this type).
inline constexpr int kDownCells = 66;
inline constexpr int kRightCells = 64;
inline constexpr int kDownWords = kDownCells * 3 + 1;
inline constexpr int kRightWords = kRightCells * 3 + 1;
inline constexpr uint32_t kErrorsNone = 0;
inline constexpr uint32_t kErrorsInt = 1;
inline constexpr uint32_t kErrorsFloat = 2;

// The colour tables of an 8-bit device. level and clamp point at the middle of their 2048
// entries, so that indices -1024 to 1023 are valid.
struct DitherTables {
    const uint8_t *inverse_map;        // 32768 palette indices, (R5 << 10) | (G5 << 5) | B5
    const uint8_t *red, *green, *blue; // component of each palette index
    const uint8_t *level;
    const int8_t *clamp;
    const uint8_t *ordered; // 32768 palette indices, ((R5 x 32) + G5) x 32 + B5
};

// Neighbour buffers that a diffusion reads: null when the neighbour has none.
struct DiffusionInput {
    const uint32_t *up_down;    // the down errors of the tile above (kDownWords)
    const uint32_t *left_right; // the right-edge errors of the tile on the left (kRightWords)
};

// 32 bits: blue, green, red; the fourth byte of every pixel keeps its value.
void convert_to_bgr32(const uint32_t *src, uint8_t *dst);
// 24 bits: blue, green, red.
void convert_to_bgr24(const uint32_t *src, uint8_t *dst);
// 16 bits, one pixel at a time.
void convert_to_555_plain(const uint32_t *src, uint16_t *dst);
void convert_to_565_plain(const uint32_t *src, uint16_t *dst);
// Whether the vector routines may run on this processor.
bool vector_conversion_available();

// 8 bits. Type 0: nearest colour; type 3: ordered 4 x 4.
void dither_none(const uint32_t *src, uint8_t *dst, const DitherTables &tables);
void dither_ordered(const uint32_t *src, uint8_t *dst, const DitherTables &tables);
// Type 1, two-way integer error diffusion: down (kDownWords) and right (kRightWords) are this
// tile's buffers, written here.
void dither_two_way(const uint32_t *src, uint8_t *dst, const DitherTables &tables,
                    const DiffusionInput &in, uint32_t *down, uint32_t *right);
// Type 2, Floyd-Steinberg float error diffusion; rows are the window's two float row buffers of
// kDownCells x 3 floats each.
void dither_floyd_steinberg(const uint32_t *src, uint8_t *dst, const DitherTables &tables,
                            const DiffusionInput &in, uint32_t *down, uint32_t *right, float *row_a,
                            float *row_b);

} // namespace ksmde

extern "C" {
// Exactly 4096 contiguous pixels (one tile); width and height are not read. They use the
// processor's vector unit (SSE2) and give the same words as the plain loops.
void KSMroam_win32_rgb888_to_rgb555_MMX(const uint32_t *src, uint16_t *dst, int width, int height);
void KSMroam_win32_rgb888_to_rgb565_MMX(const uint32_t *src, uint16_t *dst, int width, int height);
}
