#pragma once
// cat: the filter that does no filtering. It passes the files it names on to its output one after
// another, or its input when it names none ("-" names the input), unchanged: the control file of
// a device that takes the engine's stream as it is names it as its filter program.

#include "hc/stream.h"

namespace kestrum::hc {
// 0, or 1 after "%s: %s: %s\n" (program, file, reason) for a file that cannot be opened or read,
// or after the write helper's message; the files after one that cannot be opened still follow.
int hc_cat_main(int argc, char **argv, const Io &io);
} // namespace kestrum::hc
