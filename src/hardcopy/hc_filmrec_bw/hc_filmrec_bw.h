#pragma once
// A film recorder's grey image (RSAC or Geoscan header, then one grey row a line).

#include "hc/stream.h"

namespace kestrum::hc {
int hc_filmrec_bw_main(int argc, char **argv, const Io &io);
}
