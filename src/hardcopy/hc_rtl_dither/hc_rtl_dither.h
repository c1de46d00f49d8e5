#pragma once
// The DesignJet three-plane filter over the core library's dither: each row as three one-bit
// planes (a set bit is light).

#include "hc/stream.h"

namespace kestrum::hc {
int hc_rtl_dither_main(int argc, char **argv, const Io &io);
}
