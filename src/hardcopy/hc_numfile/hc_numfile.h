#pragma once
// An output program: copies its input into the file its argument names (with "." and the
// process id added when the program's name contains "unique"; a page of a print of several
// pages into its numbered file, kestrum/hardcopy/output_page.h, and says so). 0 after a complete
// copy, 1 after any failure.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_numfile_main(int argc, char **argv, const Io &io);
}
