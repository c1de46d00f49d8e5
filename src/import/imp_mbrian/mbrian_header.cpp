// The microBRIAN header words.

#include "mbrian_header.h"

#include <cstring>

namespace kestrum::imp {

MbrianHeader parse_mbrian_header(const unsigned char (&b)[kMbrianHeaderBytes]) {
    MbrianHeader h;
    uint16_t words[kMbrianHeaderBytes / 2];
    std::memcpy(words, b, sizeof words);
    if (words[0] != kMbrianVersion) {
        for (uint16_t &w : words)
            w = static_cast<uint16_t>(w << 8 | w >> 8);
        h.swapped = true;
    }
    h.version_ok = words[0] == kMbrianVersion;
    std::memcpy(h.version, b, 2);
    h.bands = words[3];
    h.bits = words[26];
    h.cells = words[29];
    h.lines = words[30];
    h.origin = words[43];
    h.has_null = words[59] != 0;
    h.null_value = static_cast<int16_t>(words[60]);
    h.rectified = words[101] != 0;
    h.whole_image = words[102] != 0;
    h.sensor = words[103];
    return h;
}

const char *mbrian_sensor_name(int type, bool *known) {
    *known = true;
    switch (type) {
    case 1:
        return "Landsat_MSS";
    case 2:
        return "Landsat_TM";
    case 4:
        return "SPOT_XS";
    case 5:
        return "SPOT_Pan";
    case 7:
        return "CZCS";
    case 3:
    case 6:
        return nullptr;
    default:
        *known = false;
        return nullptr;
    }
}

} // namespace kestrum::imp
