#pragma once
// The -c switch of the DesignJet filters: 1 to 4 set method flag 1 to 4 (indexes 0 to 3: no
// compression, run-length, PackBits, delta row), 5 sets all four, other values are ignored;
// several -c switches add up.

#include <cstdint>
#include <cstdlib>

namespace kestrum::hpgl2 {

inline void add_method_flag(uint8_t flags[4], const char *argument) {
    const int value = atoi(argument);
    if (value >= 1 && value <= 4)
        flags[value - 1] = 1;
    else if (value == 5)
        flags[0] = flags[1] = flags[2] = flags[3] = 1;
}

} // namespace kestrum::hpgl2
