#pragma once
// Device positions as the integers that the PostScript text holds.

#include <climits>
#include <cmath>

namespace kestrum::postscript {

// The value truncated toward zero; values beyond the integers (or not numbers, as 0) are held at
// the nearest one, so that a damaged object can never overflow the conversion.
inline int device_int(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace kestrum::postscript
