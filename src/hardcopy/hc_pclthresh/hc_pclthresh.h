#pragma once
// A PCL colour printer in its three-plane RGB mode: each channel through its gamma table and
// dithered to one bit by error diffusion against a threshold. hc_pclthresh takes up to 4000 dots
// a line, hc_pclthresh2 up to 1440.

#include "hc/stream.h"

namespace kestrum::hc {

int hc_pclthresh_main(int argc, char **argv, const Io &io);
int hc_pclthresh2_main(int argc, char **argv, const Io &io);

} // namespace kestrum::hc
