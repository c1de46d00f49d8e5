#pragma once
// Cyan, magenta, yellow and black planes of the stream with all grey moved to black,
// in files named by a prefix.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_cmyksep2_main(int argc, char **argv, const Io &io);
}
