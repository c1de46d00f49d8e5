#pragma once
// Each strip as a binary Computer Graphics Metafile: one picture of one cell array of
// direct RGB colours, scaled in millimetres by the dots per inch.

#include "hc/stream.h"

namespace kestrum::hc {
int hc_print3_main(int argc, char **argv, const Io &io);
}
