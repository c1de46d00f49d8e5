#pragma once
// The stream's dots as red, green, blue bytes, each line at least a minimum width.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_control_main(int argc, char **argv, const Io &io);
}
