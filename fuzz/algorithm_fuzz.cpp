// Feeds arbitrary algorithm files to the algorithm reader (through a file, as algorithms arrive)
// and writes what it reads back; what the writer wrote always reads again, and writing that gives
// the same text. No program is started: KSMBIN names an empty directory.
#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratch() {
    static const std::string dir = [] {
        const std::string d = fuzz_files::scratch_directory("algorithm_fuzz");
        setenv("KSMBIN", d.c_str(), 1);
        return d;
    }();
    return dir;
}

void write(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string written(Algorithm *a, const std::string &path) {
    if (ep_algorithm(a, path.c_str()) != 0)
        return "";
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return std::regex_replace(text, std::regex("\tLastUpdated\t= [^\n]*\n"), "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = scratch() + "/fuzz.alg";
    write(path, std::string(reinterpret_cast<const char *>(data), size));
    Algorithm *a = nullptr;
    const int result = eg_algorithm(&a, path.c_str());
    if (result == 0) {
        const std::string first = written(a, path);
        if (!first.empty()) {
            Algorithm *again = nullptr;
            if (eg_algorithm(&again, path.c_str()) == 7)
                __builtin_trap();
            if (again != nullptr) {
                Algorithm *copy = nullptr;
                cp_algorithm(&copy, again);
                if (written(copy, path) != first)
                    __builtin_trap();
                ef_algorithm(copy);
            }
            ef_algorithm(again);
        }
    }
    ef_algorithm(a);
    return 0;
}
