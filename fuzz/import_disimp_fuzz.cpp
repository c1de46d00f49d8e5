// DISIMP images: the header's fields and, when it describes lines that can be imported, the
// conversion of each whole line the input holds after the header.
#include "disimp.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    if (size < kDisimpRead)
        return 0;
    DisimpHeader h;
    if (!disimp_header(data, &h) || !disimp_refusal(h).empty())
        return 0;
    const size_t line = static_cast<size_t>(h.cells) * static_cast<size_t>(h.bands) *
                        static_cast<size_t>(h.cell_bytes);
    if (line > size)
        return 0;
    std::vector<unsigned char> buffer(line);
    for (size_t at = static_cast<size_t>(h.header_bytes); at + line <= size; at += line) {
        std::memcpy(buffer.data(), data + at, line);
        disimp_line(buffer.data(), h);
    }
    return 0;
}
