#pragma once
// The stream as a three-band dataset (data file and header) or as band-interleaved
// lines on the output.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_todataset_main(int argc, char **argv, const Io &io);
}
