#pragma once
// The directory a block text file's relative names are read against.

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <string>
#include <unistd.h>

namespace kestrum::block {

// The directory of a file, absolute, so that names read from it or written beside it resolve
// wherever the caller's working directory is later.
inline std::string absolute_directory_of(const char *path) {
    std::string full = path;
    if (!KSM_path_is_abs(path)) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            char *joined = nullptr;
            if (KSM_build_filepath(&joined, cwd, path, nullptr) == 0 && joined)
                full = joined;
            safe_free(joined);
        }
    }
    char *dir = KSM_get_dirname(full.c_str());
    std::string result = dir ? dir : ".";
    safe_free(dir);
    return result;
}

} // namespace kestrum::block
