#pragma once
// The raster probe's "options" subcommand: a format's options dialog driven offscreen.

struct RasterTranslator;

// The writing translator of that description (trailing blanks ignored); ends the probe with
// status 64 when there is none.
RasterTranslator *probe_writer_of(const char *description);

namespace probe_options {

// options DESCRIPTION W1,...,W9 STEP...; the exit status.
int run(const char *self, int argc, char **argv);

} // namespace probe_options
