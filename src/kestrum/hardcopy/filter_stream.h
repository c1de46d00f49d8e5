#pragma once
// The filter stream read from a given descriptor (the programs read their standard input).
#include "kestrum/hardcopy/ksmhe_filter.h"

namespace hardcopy {
int filter_init_from(int fd, int argc, char **argv, ksmhe_filter_state *state);
int filter_line_from(int fd, ksmhe_filter_state *state);
} // namespace hardcopy
