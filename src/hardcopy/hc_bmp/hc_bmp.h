#pragma once
// A 24-bit Windows bitmap of the stream in the file named by the only argument.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_bmp_main(int argc, char **argv, const Io &io);
}
