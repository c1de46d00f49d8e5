#pragma once
// The DesignJet three-plane filter with its own serpentine error diffusion: per-channel gamma,
// threshold, perturbation and direction; each row as three one-bit planes (a set bit is light).

#include "hc/stream.h"

namespace kestrum::hc {
int hc_rtl_old_main(int argc, char **argv, const Io &io);
}
