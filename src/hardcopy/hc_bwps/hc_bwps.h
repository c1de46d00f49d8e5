#pragma once
// Black-and-white encapsulated PostScript of the stream through a 4 x 4 ordered dither.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_bwps_main(int argc, char **argv, const Io &io);
}
