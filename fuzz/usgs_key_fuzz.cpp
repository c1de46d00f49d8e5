// "USGS" projection keys as a coordinate system names them: the key is parsed and a few points
// go through GCTP both ways. No crash, nothing printed on standard output, and no non-finite
// point handed back as a success.
#include "geo/projections/usgs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Standard output goes to a file of its own, so that its position counts only what was
    // written to it, not libFuzzer's messages on a standard error that shares its file.
    static const bool own_file = [] {
        std::fflush(stdout);
        FILE *f = std::tmpfile();
        return f && dup2(fileno(f), STDOUT_FILENO) >= 0;
    }();
    if (!own_file)
        std::abort();
    const std::string key(reinterpret_cast<const char *>(data), size);
    UsgsBlock b;
    if (gdt_usgs_init(&b, key.c_str()) != 0)
        std::abort();
    const double points[][2] = {{0.2, 0.7}, {-2.5, -0.3}, {500000, 4500000}, {0, 0}};
    for (const auto &p : points) {
        double u = NAN, v = NAN;
        if (gdt_usgs_forward(&b, p[0], p[1], &u, &v) == 0 &&
            !(std::isfinite(u) && std::isfinite(v)))
            std::abort();
        u = v = NAN;
        if (gdt_usgs_backward(&b, p[0], p[1], &u, &v) == 0 &&
            !(std::isfinite(u) && std::isfinite(v)))
            std::abort();
    }
    // GCTP's messages would reach standard output through the C library's buffer.
    if (std::ftell(stdout) > 0)
        std::abort();
    return 0;
}
