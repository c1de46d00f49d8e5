#pragma once
// Device palettes and colour matching: the colour tables an 8-bit (or fewer) display device gets
// from its palette (inverse colour map, component arrays, level, error clamp and ordered-dither
// tables), and logical palettes composed from a base palette, a grey ramp and a colour cube.

#include "ksmde/roam.h"

#include <cstdint>

extern "C" {

enum { KSMDE_PC_NOCOLLAPSE = 4 };

// A logical palette of up to 256 entries.
struct KSMde_logpalette_entry {
    uint8_t red, green, blue, flags;
};
struct KSMde_logpalette {
    uint16_t version; // 0x300
    uint16_t count;
    KSMde_logpalette_entry entries[256];
};

// Builds the colour tables of the window's device unless they are ready. False on success; true
// after reporting ROAM_FAIL_INIT_COLORMAP through the error callback.
bool KSMrt_setup_dev_info(KSMroam_info *rinfo);
// Clears the tables-ready flag and builds the tables again (after a palette change).
bool KSMrt_rescan_palette(KSMroam_info *rinfo);
// Builds the device's colour tables from its depth; 0 on success, 1 on failure.
int KSMrt_build_colour_tables(KSMroam_device *device);
// Grows the inverse colour map from the current palette's no-collapse entries, after re-pointing
// it from the previous palette (or none) to the current one; fills the component arrays. Both
// entry arrays hold count entries.
void KSMrt_build_inverse_map(KSMroam_device *device, const KSMde_palette_entry *previous,
                             const KSMde_palette_entry *current, int count, uint8_t *map,
                             uint8_t *red, uint8_t *green, uint8_t *blue);
// Fills the ordered-dither table from the inverse map; only at table depth 8.
void KSMrt_build_ordered_table(KSMroam_info *rinfo);

// The base palette (or none) completed to size entries with a grey ramp and a colour cube; the
// second argument is not read. Free with KSMde_free_palette.
KSMde_palette *KSMde_get_bestmatch_depalette(const KSMde_palette *base, int unused, int size);
// A logical palette for a device of the depth (8 bits or fewer; none above), from the caller's
// palette or else from the reserved colours of the system palette. Free with safe_free.
KSMde_logpalette *KSMde_get_bestmatch_palette(int depth, const KSMde_logpalette *palette);
// The fixed grey palette that stands for the system palette of a device of count entries.
void KSMde_system_palette(int count, KSMde_logpalette_entry *entries);

} // extern "C"
