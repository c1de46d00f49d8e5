#pragma once
// Cyan, magenta, yellow and black planes of the stream with under-colour removal and
// registration marks, in files named by a prefix.

#include "hc/stream.h"

#include <vector>

namespace kestrum::hc {
int hc_cmyksep_main(int argc, char **argv, const Io &io);
// The dots of line y that the registration marks of width r cover (in ascending order, each
// once; some may lie outside the line).
void registration_columns(int64_t r, int64_t width, int64_t height, int64_t y,
                          std::vector<int64_t> &xs);
} // namespace kestrum::hc
