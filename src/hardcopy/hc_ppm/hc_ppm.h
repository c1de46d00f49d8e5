#pragma once
// A portable pixmap of the stream on the filter's output: binary (P6), or plain (P3) with -a.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_ppm_main(int argc, char **argv, const Io &io);
}
