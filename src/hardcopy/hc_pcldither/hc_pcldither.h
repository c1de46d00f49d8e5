#pragma once
// A PCL colour printer of three one-bit planes a line, of the PaintJet kind (red, green and blue
// planes) or, with -D, of the DeskJet kind (cyan, magenta and yellow planes), dithered by the
// core library's filter stream.

#include "hc/stream.h"

namespace kestrum::hc {

int hc_pcldither_main(int argc, char **argv, const Io &io);

} // namespace kestrum::hc
