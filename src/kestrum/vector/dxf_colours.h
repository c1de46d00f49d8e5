#pragma once
// The colours of the AutoCAD colour index numbers 0 to 255.

#include <cstdint>

namespace kestrum::vector {

extern const uint8_t kAciColours[256][3];

} // namespace kestrum::vector
