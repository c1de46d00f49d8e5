#pragma once
// Helpers the coordinate conversions share: pi, and the comparisons of datum, projection and
// unit names.
#include "kestrum/platform/memory.h"

namespace kestrum::coords {

inline constexpr double kPi = 3.141592653589793;

// Whether a datum or projection name is RAW (any case).
inline bool is_raw(const char *s) {
    return s != nullptr && KSS_strcasecmp(s, "RAW") == 0;
}

// Names equal without regard to case; a missing name equals only a missing name.
inline bool same_name(const char *a, const char *b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return KSS_strcasecmp(a, b) == 0;
}

} // namespace kestrum::coords
