// microBRIAN headers: the 512 header bytes in either byte order, and the sensor of their type.
#include "mbrian_header.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    unsigned char head[kMbrianHeaderBytes] = {};
    std::memcpy(head, data, std::min<size_t>(size, kMbrianHeaderBytes));
    const MbrianHeader h = parse_mbrian_header(head);
    bool known = false;
    (void)mbrian_sensor_name(h.sensor, &known);
    return 0;
}
