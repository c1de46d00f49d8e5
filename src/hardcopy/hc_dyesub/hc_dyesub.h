#pragma once
// The print file of a dye-sublimation printer: its head, then the blue, green and red
// planes of the stream, assembled in a temporary file.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_dyesub_main(int argc, char **argv, const Io &io);
}
