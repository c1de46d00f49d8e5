#pragma once
// The stream as a band-sequential picture (all red, then green, then blue) on the
// output, assembled in a temporary file.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_bsqtemp_main(int argc, char **argv, const Io &io);
}
