// Feeds arbitrary dataset header files to the dataset header reader (through a file, as headers
// arrive) and writes what it reads back into memory, which must read again.
#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratch_header() {
    static const std::string path = fuzz_files::scratch_directory("dshdr_fuzz") + "/fuzz.kss";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = scratch_header();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, path.c_str()) == 0) {
        if (!h)
            __builtin_trap();
        char *text = nullptr;
        if (kestrum::ep_to_buffer_of<ep_dshdr>(h, &text) == 0 && h->algorithm == nullptr) {
            FILE *g = std::fopen(path.c_str(), "wb");
            if (!g)
                abort();
            std::fputs(text ? text : "", g);
            std::fclose(g);
            DatasetHeader *again = nullptr;
            // What the writer wrote always parses (a header may still be refused for what it
            // says, such as a raster without bands).
            if (eg_dshdr(&again, path.c_str()) == 7)
                __builtin_trap();
            ef_dshdr(again);
        }
        safe_free(text);
    } else if (h) {
        __builtin_trap();
    }
    ef_dshdr(h);
    return 0;
}
