#pragma once

// The 256-entry map that gives every byte value itself.

#include <cstdint>

namespace ksmde {

inline const uint8_t *identity_map() {
    static const struct Table {
        uint8_t v[256];
        Table() {
            for (int i = 0; i < 256; ++i)
                v[i] = static_cast<uint8_t>(i);
        }
    } table;
    return table.v;
}

} // namespace ksmde
