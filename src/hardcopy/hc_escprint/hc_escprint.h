#pragma once
// The 360-dpi colour ink-jet printer that takes ESC ( sequences: four one-bit planes (yellow,
// magenta, cyan, black) a line. hc_escprint dithers with its own serpentine error diffusion and
// sends the planes as they are; hc_escprint3 dithers with the core library's and sends them
// run-length compressed.

#include "hc/stream.h"

#include <cstddef>
#include <cstdint>

namespace kestrum::hc {

int hc_escprint_main(int argc, char **argv, const Io &io);
int hc_escprint3_main(int argc, char **argv, const Io &io);

// The printer's run-length form of a plane (control n - 1 before n literal bytes, 1 - n before a
// byte repeated n times, units of at most 128 bytes); `out` holds 2 * size + 2 bytes.
size_t esc_compress_plane(const uint8_t *plane, size_t size, uint8_t *out);

} // namespace kestrum::hc
