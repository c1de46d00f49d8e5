// LAN headers and projection files: the first 128 bytes as the header, the rest as the ".pro"
// text beside it, with the sizes a copy would take from them.
#include "import_fuzz.h"

#include "lan_header.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    unsigned char head[kLanHeaderBytes] = {};
    std::memcpy(head, data, std::min<size_t>(size, kLanHeaderBytes));
    const LanHeader h = parse_lan_header(head);
    volatile int64_t bytes = h.line_bytes() * h.lines;
    (void)bytes;
    const size_t rest = size > kLanHeaderBytes ? size - kLanHeaderBytes : 0;
    import_fuzz::Stream text(data + (size - rest), rest);
    if (text.get()) {
        const LanProjection p = read_lan_projection(text.get());
        (void)lan_spheroid_datum(p.spheroid);
    }
    (void)lan_projection_file(
        std::string(reinterpret_cast<const char *>(data), std::min<size_t>(size, 64)));
    return 0;
}
