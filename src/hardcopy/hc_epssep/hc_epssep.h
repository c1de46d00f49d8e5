#pragma once
// Four encapsulated PostScript separations (cyan, magenta, yellow, black) of the stream
// with under-colour removal, in files of an output directory.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_epssep_main(int argc, char **argv, const Io &io);
}
