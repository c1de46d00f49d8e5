// The convert_tile slot: a tile's 32-bit pixels into its output image in the device's format, and
// after an error diffusion the reset of the tiles that must take the new errors.
#include "paint_state.h"

#include "pixconv.h"

#include "kestrum/engine/tile_grid.h"
#include "kestrum/platform/memory.h"

#include <cstring>

namespace {

// Converts one tile's 32-bit pixels to the device's depth, dithering when it has 8 bits. Error
// diffusion takes the errors left by the tiles above and to the left, and stores its own for the
// tiles below and to the right. Those error buffers are made zeroed on first use and belong to the
// output image. As new errors make later conversions out of date, the tiles that depend on them
// are then set back to be converted again.
uint32_t *error_buffer(void *&slot, int words) {
    if (slot == nullptr) {
        slot = malloc_or_die(sizeof(uint32_t) * static_cast<size_t>(words));
        memset(slot, 0, sizeof(uint32_t) * static_cast<size_t>(words));
    }
    return static_cast<uint32_t *>(slot);
}

// Made zeroed on first use with three floats per cell, then kept in the window's real-time bins
// and reused for its other tiles.
float *float_row(float *&slot) {
    if (slot == nullptr) {
        size_t bytes = sizeof(float) * ksmde::kDownCells * 3;
        slot = static_cast<float *>(malloc_or_die(bytes));
        memset(slot, 0, bytes);
    }
    return slot;
}

// Null for a missing neighbour as well as for one without an output image. The cast needs the node
// to be the first member of the tile.
const KSMroam_output_image *output_of(tilenode *t) {
    return t != nullptr ? reinterpret_cast<KSMroam_tile *>(t)->output : nullptr;
}

tilenode *last_right(tilenode *t) {
    while (t->right != nullptr)
        t = t->right;
    return t;
}

tilenode *last_down(tilenode *t) {
    while (t->down != nullptr)
        t = t->down;
    return t;
}

// Tiles to the right of the tile and below it (from its column rightwards) take its errors, so
// those converted already convert again.
void reset_later_tiles(KSMroam_info *rinfo, KSMroam_tile *tile) {
    tilenode *t = &tile->node;
    // Relies on a rectangular grid: if there is a row below the tile, there is one below r too.
    // For the second tile of the top row in a grid of 4 columns and 3 rows, the first call covers
    // 6 tiles in the lower rows and the second the 2 tiles to the right.
    tilenode *r = last_right(t), *b = last_down(t), *c = last_down(r);
    if (b != t)
        KSM_traverse_tile_block(rinfo, t->down, r->down, b, c, KSMroam_win32_mark_reconvert);
    if (r != t)
        KSM_traverse_tile_block(rinfo, t->right, r, t->right, r, KSMroam_win32_mark_reconvert);
}

} // namespace

extern "C" {

void KSMroam_win32_mark_reconvert(void *, tilenode *node) {
    auto *tile = reinterpret_cast<KSMroam_tile *>(node);
    // Relies on the order of the state values. Tiles not yet transformed will pick up the new
    // errors anyway; the others return to processed, the state in which draw_tile calls the
    // transform.
    if (KSMroam_get_tile_state(tile) >= ROAM_TILE_TRANSFORMED) {
        KSMroam_set_tile_state(tile, ROAM_TILE_PROCESSED);
        tile->drawn_generation = 0;
    }
}

void KSMroam_win32_convert_tile(KSMroam_info *rinfo, KSMroam_tile *tile, KSMroam_input_image *input,
                                KSMroam_output_image *output) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr || output == nullptr || output->pixels == nullptr)
        return;
    // Real-time windows convert the composite buffer that the colour transform has just filled.
    const uint32_t *src =
        rinfo->realtime ? rinfo->rtbins.composite : (input != nullptr ? input->rgb : nullptr);
    if (src == nullptr)
        return;
    switch (s->bits_per_pixel) {
    case 32:
        ksmde::convert_to_bgr32(src, static_cast<uint8_t *>(output->pixels));
        return;
    case 24:
        ksmde::convert_to_bgr24(src, static_cast<uint8_t *>(output->pixels));
        return;
    case 16: {
        auto *dst = static_cast<uint16_t *>(output->pixels);
        // A 16-bit pixel holds 5-5-5 only when the device reports depth 15; without a device 5-6-5
        // is used.
        const bool five = rinfo->device != nullptr && rinfo->device->info.depth == 15;
        if (s->mmx)
            (five ? KSMroam_win32_rgb888_to_rgb555_MMX
                  : KSMroam_win32_rgb888_to_rgb565_MMX)(src, dst, 64, 64);
        else if (five)
            ksmde::convert_to_555_plain(src, dst);
        else
            ksmde::convert_to_565_plain(src, dst);
        return;
    }
    case 8:
        break;
    default:
        return;
    }
    const KSMroam_device *d = rinfo->device;
    if (d == nullptr || d->inverse_map == nullptr || d->level_table == nullptr ||
        d->clamp_table == nullptr)
        return;
    // The level and clamp tables are entered 1024 elements in, so that indexes down to -1024, as
    // negative errors can produce, stay inside them.
    const ksmde::DitherTables tables{
        d->inverse_map,        d->red,           d->green, d->blue, d->level_table + 1024,
        d->clamp_table + 1024, d->ordered_dither};
    auto *dst = static_cast<uint8_t *>(output->pixels);
    const int type = KSMroam_get_dither_type();
    // Types 0 and 3 carry no error between tiles, so they return without resetting any.
    if (type == 0) {
        ksmde::dither_none(src, dst, tables);
        return;
    }
    if (type == 3) {
        ksmde::dither_ordered(src, dst, tables);
        return;
    }
    if (type != 1 && type != 2)
        return;
    uint32_t *down = error_buffer(output->down_errors, ksmde::kDownWords);
    uint32_t *right = error_buffer(output->right_errors, ksmde::kRightWords);
    float *row_a = float_row(rinfo->rtbins.dither_rows[0]);
    float *row_b = float_row(rinfo->rtbins.dither_rows[1]);
    const KSMroam_output_image *up = output_of(tile->node.up);
    const KSMroam_output_image *left = output_of(tile->node.left);
    // At the grid's edge, or when the neighbour has no error buffer yet, the input is null.
    const ksmde::DiffusionInput in{
        up != nullptr ? static_cast<const uint32_t *>(up->down_errors) : nullptr,
        left != nullptr ? static_cast<const uint32_t *>(left->right_errors) : nullptr};
    if (type == 1)
        ksmde::dither_two_way(src, dst, tables, in, down, right);
    else
        ksmde::dither_floyd_steinberg(src, dst, tables, in, down, right, row_a, row_b);
    // Comes last, once this tile's new errors are stored for the tiles that will read them.
    reset_later_tiles(rinfo, tile);
}

} // extern "C"
