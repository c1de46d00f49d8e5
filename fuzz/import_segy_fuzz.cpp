// SEG-Y files: the binary header's layout, then every whole trace the input holds converted as
// the converting import does.
#include "segy.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    constexpr size_t kHeaders = kSegyTextHeader + kSegyBinaryHeader;
    if (size < kHeaders)
        return 0;
    for (size_t i = 0; i < kSegyTextHeader; ++i)
        (void)segy_ascii(data[i]);
    for (bool convert : {false, true}) {
        SegyLayout layout;
        if (segy_layout(data + kSegyTextHeader, convert, &layout) != SegyHeader::ok)
            continue;
        const size_t trace = static_cast<size_t>(layout.trace_size);
        std::vector<unsigned char> buffer(trace);
        for (size_t at = kHeaders; at + trace <= size; at += trace) {
            std::memcpy(buffer.data(), data + at, trace);
            if (convert)
                segy_convert_trace(buffer.data(), layout.samples, layout.format);
        }
    }
    return 0;
}
