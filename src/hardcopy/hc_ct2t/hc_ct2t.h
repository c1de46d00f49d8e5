#pragma once
// CMYK bytes with full black replacement for a separation scanner, into a file or tape
// device, with the report the print shop needs.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_ct2t_main(int argc, char **argv, const Io &io);
}
