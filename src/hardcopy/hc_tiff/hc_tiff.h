#pragma once
// A TIFF file of the stream through libtiff: RGB, RGB with opaque alpha, or grey indices.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_tiff_main(int argc, char **argv, const Io &io);
}
