#pragma once
// Strings of the core library for the filters: the user's private temporary directory (mode
// 0700), empty when there is none.

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <string>

namespace kestrum::hc {

// A string the core library made, freed; empty for null.
inline std::string take_string(char *text) {
    std::string s = text ? text : "";
    safe_free(text);
    return s;
}

inline std::string private_temp_dir() {
    return take_string(KSM_get_private_temp_dir());
}

} // namespace kestrum::hc
