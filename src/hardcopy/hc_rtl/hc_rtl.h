#pragma once
// The DesignJet 24-bit filter: one PJL job holding an HP-GL/2 plot with a frame, a caption and
// the picture as HP RTL rows of 24-bit pixels.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_rtl_main(int argc, char **argv, const Io &io);
}
