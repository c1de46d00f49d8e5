#pragma once
// A PCL printer of four one-bit planes a line (black, cyan, magenta, yellow): each dot separated
// into inks with black generation and under-colour removal, screened with a 5 x 5 ordered matrix,
// each plane sent as it is or in PCL's compression mode 2.

#include "hc/stream.h"

#include <cstddef>
#include <cstdint>

namespace kestrum::hc {

int hc_pclsep_main(int argc, char **argv, const Io &io);

// PCL compression mode 2 of a plane of `size` bytes into `out` (size + size / 128 + 2 bytes):
// literal runs (count - 1, then the bytes) and repeat runs (1 - count, then the byte) of at most
// 128 bytes. Two equal bytes start a repeat run only when no literal is pending or a third follows;
// the last two bytes never start one.
size_t pcl_mode2(const uint8_t *plane, size_t size, uint8_t *out);

} // namespace kestrum::hc
