#pragma once
// The user's private temporary directory (mode 0700) of the core library, as a string; empty
// when there is none.

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <string>

namespace kestrum::hc {

inline std::string private_temp_dir() {
    char *dir = KSM_get_private_temp_dir();
    std::string s = dir ? dir : "";
    safe_free(dir);
    return s;
}

} // namespace kestrum::hc
