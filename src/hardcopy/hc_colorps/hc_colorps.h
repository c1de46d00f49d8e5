#pragma once
// RGB, CMYK or grey encapsulated PostScript of the stream, placed on a paper size, on the
// output or in a file.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_colorps_main(int argc, char **argv, const Io &io);
}
