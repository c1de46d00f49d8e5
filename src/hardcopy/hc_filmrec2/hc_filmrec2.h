#pragma once
// A film recorder's colour image with registration marks in its corners.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_filmrec2_main(int argc, char **argv, const Io &io);
}
