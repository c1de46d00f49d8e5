#pragma once
// The raster probe's "options" subcommand: a format's options dialog driven offscreen.

namespace probe_options {

// options DESCRIPTION W1,...,W9 STEP...; the exit status.
int run(const char *self, int argc, char **argv);

} // namespace probe_options
