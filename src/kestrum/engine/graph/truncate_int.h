#pragma once
// A cell count or position as a whole number: truncated toward zero and clamped to int32_t's
// range (NaN gives INT32_MIN).
#include <cstdint>

inline int32_t whole(double v) {
    if (!(v > -2147483648.0))
        return INT32_MIN;
    return v < 2147483647.0 ? static_cast<int32_t>(v) : INT32_MAX;
}
