// The raster probe's "options" subcommand.
#include "probe_options.h"

#include <cstdio>

namespace probe_options {

int run(const char *, int, char **) {
    std::fprintf(stderr, "raster_probe: options are not available\n");
    return 64;
}

} // namespace probe_options
