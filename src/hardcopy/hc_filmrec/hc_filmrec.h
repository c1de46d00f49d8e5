#pragma once
// A film recorder's colour image (RSAC or Geoscan header, then red, green and blue rows).

#include "hc/stream.h"

namespace kestrum::hc {
int hc_filmrec_main(int argc, char **argv, const Io &io);
}
