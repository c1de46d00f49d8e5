#pragma once
// A private directory under /tmp for the files a fuzz target reads its inputs from, made once per
// run.

#include <cstdlib>
#include <string>

namespace fuzz_files {

// "/tmp/<prefix>XXXXXX" made with mkdtemp on the first call; the same directory afterwards.
inline const std::string &scratch_directory(const char *prefix) {
    static const std::string dir = [prefix] {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        if (!mkdtemp(pattern.data()))
            abort();
        return pattern;
    }();
    return dir;
}

} // namespace fuzz_files
