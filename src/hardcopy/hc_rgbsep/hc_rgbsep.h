#pragma once
// Red, green and blue planes of the stream, one byte a dot, in three new files.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_rgbsep_main(int argc, char **argv, const Io &io);
}
