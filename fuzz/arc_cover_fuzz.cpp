// Feeds arbitrary coverage files to the coverage loader. The input is a packed workspace: records
// of a one-byte file number, a 32-bit little-endian length and the file's bytes (file numbers as
// kFiles below; the last record of a number wins). A seed is made from a real coverage by
// fuzz/arc_cover_pack.py.
#include "kestrum/arcinfo/arc_coverage.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *const kFiles[] = {"info/arcdr9", "info/arc000nit", "info/arc001nit", "cov/arc",
                              "cov/arx",     "cov/pal",        "cov/pax",        "cov/cnt",
                              "cov/cnx",     "cov/lab",        "cov/tic",        "cov/bnd",
                              "cov/tol",     "cov/prj",        "cov/txt",        "cov/txx",
                              "cov/aat",     "cov/pat",        "cov/dbltic",     "cov/dblbnd"};
constexpr size_t kCount = sizeof kFiles / sizeof kFiles[0];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string ws = [] {
        std::string w = fuzz_files::scratch_directory("arc_cover_fuzz");
        mkdir((w + "/info").c_str(), 0755);
        mkdir((w + "/cov").c_str(), 0755);
        return w;
    }();
    for (const char *f : kFiles)
        unlink((ws + "/" + f).c_str());
    size_t at = 0;
    while (at + 5 <= size) {
        const size_t file = data[at] % kCount;
        uint32_t length;
        memcpy(&length, data + at + 1, 4);
        at += 5;
        const size_t n = length < size - at ? length : size - at;
        FILE *out = fopen((ws + "/" + kFiles[file]).c_str(), "wb");
        if (!out)
            abort();
        fwrite(data + at, 1, n, out);
        fclose(out);
        at += n;
    }
    ArcCoverage *c = nullptr;
    if (ksmarc_load_cover(ws.c_str(), "cov", &c) == 0) {
        // Everything loaded is held within the limits of the format.
        for (int k = 1; k <= c->arc_count; ++k)
            if (c->arcs[k].vertex_count > ARC_MAX_VERTICES)
                __builtin_trap();
        for (int k = 1; k <= c->txt_count; ++k)
            if (c->texts[k].placement_count > 4 || c->texts[k].char_count >= ARC_TEXT_CHARS)
                __builtin_trap();
        ksmarc_unload_cover(&c);
    }
    return 0;
}
