#pragma once
// The colour stages of a surface: the final 8-bit and packed stages, the conversions from red,
// green, blue, hue, saturation, intensity and pseudocolour channels, and the single-layer 8-bit
// nodes (reserved-colour remap, the fast path). Each builds itself into `slot`.

#include <cstdint>

struct Histogram;
struct VDataset;
struct funcnode;
struct pe_context;
struct streamgroup;
struct streaminfo;

extern "C" {

// (red << red_shift) | (green << green_shift) | (blue << blue_shift), also into *pixel.
uint32_t Colour24toUINT32(const VDataset *vds, uint8_t red, uint8_t green, uint8_t blue,
                          uint32_t *pixel);

void setup_height8_node(funcnode **slot, pe_context *context, streamgroup *groups);
void setup_rgb24final_node(funcnode **slot, pe_context *context, streamgroup *groups);
void setup_rgb24to8_node(funcnode **slot, pe_context *context, streamgroup *groups);
void setup_rgbitorgb_node(funcnode **slot, pe_context *context, streamgroup *groups);
void setup_rgbtorgb_node(funcnode **slot, pe_context *context, streamgroup *groups);
void setup_hsitorgb_node(funcnode **slot, pe_context *context, streamgroup *groups);
void setup_pseudotorgb_node(funcnode **slot, pe_context *context, streamgroup *groups);
void setup_pito8_node(funcnode **slot, pe_context *context, streamgroup *groups);

// The histogram of an FN_OPTIM node rebuilt from its counters; null when its layer has no
// transform.
Histogram *get_optim_hist(funcnode *node);

} // extern "C"

struct LookUpTable;
struct Surface;

namespace kestrum::engine {

// The surface's lookup table: the loaded one, else the one its name reads (set *owned: the
// caller frees it with ef_lut after set-up). A table that cannot be read is an algorithm error
// with the library's error text.
LookUpTable *surface_lut(pe_context *context, const Surface *surface, bool *owned);
// The handle's pixel shifts (16, 8, 0 and 24 without a handle).
struct PixelShifts {
    int32_t red, green, blue, height;
};
PixelShifts pixel_shifts(const pe_context *context);
// An internal error of the colour stages for a colour mode they do not know.
void unknown_mode(pe_context *context, const char *unit, int line);

} // namespace kestrum::engine
