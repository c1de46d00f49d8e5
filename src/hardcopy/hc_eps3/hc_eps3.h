#pragma once
// RGB encapsulated PostScript of the stream with run-length encoded binary data.

#include "hc/stream.h"

#include <vector>

namespace kestrum::hc {
int hc_eps3_main(int argc, char **argv, const Io &io);
// PostScript's run-length encoding of one line's bytes, appended to out.
void run_length_encode(const uint8_t *data, size_t size, std::vector<uint8_t> &out);
} // namespace kestrum::hc
