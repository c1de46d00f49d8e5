#pragma once
// The leading decimal integer of a text, like atoi but clamped to int's range instead of
// overflowing.
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace kestrum {
inline int64_t leading_int(const char *s) {
    long long v = std::strtoll(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return v;
}
} // namespace kestrum
