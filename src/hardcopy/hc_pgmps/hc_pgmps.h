#pragma once
// Grey encapsulated PostScript of the stream centred on a letter page; needs only the C
// and C++ run-time.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_pgmps_main(int argc, char **argv, const Io &io);
}
