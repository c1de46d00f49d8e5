#pragma once
// Grey encapsulated PostScript of the stream, scaled by pixels per inch, with margins.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_eps_main(int argc, char **argv, const Io &io);
}
