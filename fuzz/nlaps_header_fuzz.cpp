// NLAPS headers: the key and value lines, band keys, corners and lists of reals, on any text.
#include "nlaps_header.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data),
                                size < nlaps::kHeaderBytes ? size : nlaps::kHeaderBytes);
    nlaps::Header h;
    int unknown = 0;
    size_t said = 0;
    (void)nlaps::parse(text, &h, true, &unknown, [&](const std::string &m) { said += m.size(); });
    if (h.datum.size() > 31 || unknown > 51 || h.band.size() > 1001)
        __builtin_trap();
    (void)nlaps::packed_degrees(std::string(text.substr(0, 20)));
    return 0;
}
