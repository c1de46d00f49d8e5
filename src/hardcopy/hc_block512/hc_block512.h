#pragma once
// An output program: copies its input to a device or file in records of 64512 bytes,
// the last padded with zeros to a multiple of 512. A page of a print of several pages goes to
// its numbered file (kestrum/hardcopy/output_page.h), which it names.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_block512_main(int argc, char **argv, const Io &io);
}
