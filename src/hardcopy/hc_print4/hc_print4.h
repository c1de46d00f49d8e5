#pragma once
// Each strip as an uncompressed 24-bit TGA image on the output.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_print4_main(int argc, char **argv, const Io &io);
}
