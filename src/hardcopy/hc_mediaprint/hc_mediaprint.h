#pragma once
// The byte stream of a continuous-tone colour printer.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_mediaprint_main(int argc, char **argv, const Io &io);
}
