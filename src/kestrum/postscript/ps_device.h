#pragma once
// Device positions as the integers that the PostScript text holds.

#include "kestrum/util/numbers.h"

namespace kestrum::postscript {

// The value truncated toward zero; values beyond the integers (or not numbers, as 0) are held at
// the nearest one, so that a damaged object can never overflow the conversion.
inline int device_int(double v) {
    return ksm_trunc_int32(v);
}

} // namespace kestrum::postscript
