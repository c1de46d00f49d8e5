// Feeds arbitrary dataset header files to the dataset header reader (through a file, as headers
// arrive) and writes what it reads back into memory, which must read again and, read and written
// once more, give the same text.
#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "platform/alloc_hook.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Allocations that may fail (a raster's band records, as many as its header claims) are refused
// above a gigabyte, as on a machine without that much memory: the fuzzer takes an allocation
// beyond its own limit for a crash, while the reader's answer to a refusal is what such an input
// should exercise.
void *calloc_up_to_a_gigabyte(size_t count, size_t size) {
    return count > (size_t{1} << 30) / size ? nullptr : std::calloc(count, size);
}

const std::string &scratch_header() {
    static const std::string path = fuzz_files::scratch_directory("dshdr_fuzz") + "/fuzz.kss";
    return path;
}

// The header written into memory, without its LastUpdated line (the time of writing); empty
// when the write fails.
std::string written(DatasetHeader *h) {
    char *text = nullptr;
    std::string out;
    if (kestrum::ep_to_buffer_of<ep_dshdr>(h, &text) == 0 && text != nullptr) {
        out = text;
        const size_t at = out.find("\tLastUpdated");
        if (at != std::string::npos)
            out.erase(at, out.find('\n', at) - at);
    }
    safe_free(text);
    return out;
}

void put(const char *text) {
    FILE *f = std::fopen(scratch_header().c_str(), "wb");
    if (!f)
        abort();
    std::fputs(text, f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kestrum::raw_calloc = &calloc_up_to_a_gigabyte;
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
            put(text ? text : "");
            DatasetHeader *again = nullptr;
            // What the writer wrote always parses (a header may still be refused for what it
            // says, such as a raster without bands), and once read and written it stays the
            // same text.
            const int rc = eg_dshdr(&again, path.c_str());
            if (rc == 7)
                __builtin_trap();
            if (rc == 0) {
                const std::string second = written(again);
                char *text2 = nullptr;
                kestrum::ep_to_buffer_of<ep_dshdr>(again, &text2);
                put(text2 ? text2 : "");
                safe_free(text2);
                DatasetHeader *third = nullptr;
                if (eg_dshdr(&third, path.c_str()) != 0 || written(third) != second)
                    __builtin_trap();
                ef_dshdr(third);
            }
            ef_dshdr(again);
        }
        safe_free(text);
    } else if (h) {
        __builtin_trap();
    }
    ef_dshdr(h);
    return 0;
}
