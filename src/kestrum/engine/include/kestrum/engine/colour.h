#pragma once
// Colour conversions between red, green, blue and hue, saturation, value (8 and 16 bits), and
// the 8-bit palettes laid out over the palette entries that the window system leaves free: a
// colour cube, a colour-drape palette from a 24-bit colour table, and the nearest free colour of
// each reserved entry.

#include <cstdint>

extern "C" {

// One palette entry; a palette is 256 entries addressed by pixel index.
struct PaletteEntry {
    uint32_t pixel;
    uint16_t red, green, blue; // 0 to 65535
    uint8_t flags;
};

// 8-bit values: hue 0 to 255 over the colour circle (255 a circle going to HSV, 256 coming
// back, so a round trip may shift a hue slightly).
void rgbbufs_to_hsvbufs(const uint8_t *red, const uint8_t *green, const uint8_t *blue, uint8_t *hue,
                        uint8_t *saturation, uint8_t *value, int32_t count);
void hsvbufs_to_rgbbufs(const uint8_t *hue, const uint8_t *saturation, const uint8_t *value,
                        uint8_t *red, uint8_t *green, uint8_t *blue, int32_t count);
void rgb_to_hsv(uint8_t red, uint8_t green, uint8_t blue, uint8_t *hue, uint8_t *saturation,
                uint8_t *value);
void hsv_to_rgb(uint8_t hue, uint8_t saturation, uint8_t value, uint8_t *red, uint8_t *green,
                uint8_t *blue);
// 16-bit values; a hue of 65535 means no hue and counts as 0.
void rgb_to_hsv_16(uint16_t red, uint16_t green, uint16_t blue, uint16_t *hue, uint16_t *saturation,
                   uint16_t *value);
void hsv_to_rgb_16(uint16_t hue, uint16_t saturation, uint16_t value, uint16_t *red,
                   uint16_t *green, uint16_t *blue);

// The free indices (0 to 255 without the reserved ones, ascending, into `free_indices` of 256)
// and the cube's levels; the number of free indices.
int32_t setup_rgb8_params(uint8_t *free_indices, int32_t *red_levels, int32_t *green_levels,
                          int32_t *blue_levels, int32_t reserved_count, const uint8_t *reserved);
void setup_rgb8_lut(PaletteEntry *palette, int32_t reserved_count, const uint8_t *reserved);
// The colour-drape layout: the hue count (also in *hue_count) and the intensity count.
int32_t setup_cd8_params(uint8_t *free_indices, int32_t *hue_count, int32_t *intensity_count,
                         int32_t reserved_count, const uint8_t *reserved);
// Fills the colour-drape palette from a 24-bit colour table of 256 entries.
void cdlut24_to_cdlut8(const PaletteEntry *table24, PaletteEntry *palette, int32_t reserved_count,
                       const uint8_t *reserved);
// map[i] is i, or for a reserved index the nearest free one (itself when none lies within 15).
void get_closest_rgb(int32_t reserved_count, const uint8_t *reserved, uint8_t *map);
int is_reserved(int32_t index, const uint8_t *reserved, int32_t count);

} // extern "C"
