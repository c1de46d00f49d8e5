#pragma once
// Releases a hand-made device record of the display engine's tests and every table the engine
// built on it: palettes, inverse colour map, channel, level and clamp tables.

#include "ksmde/palette.h"
#include "ksmde/roam.h"

#include <cstdlib>

namespace ksmde_test {

inline void free_device(KSMroam_device *device) {
    KSMde_free_palette(device->info.palette);
    KSMde_free_palette(device->info.previous_palette);
    free(device->inverse_map);
    free(device->red);
    free(device->green);
    free(device->blue);
    free(device->level_table);
    free(device->clamp_table);
    free(device);
}

} // namespace ksmde_test
