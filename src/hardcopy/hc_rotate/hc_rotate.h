#pragma once
// The stream turned a quarter anticlockwise, as a new stream.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_rotate_main(int argc, char **argv, const Io &io);
}
