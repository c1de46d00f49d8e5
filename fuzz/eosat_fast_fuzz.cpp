// EOSAT Fast Format headers: the revision test and the decoding of the three records, and the
// reader of records with a length in front, on any bytes.
#include "fast_header.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<unsigned char> records(3 * fast::kRecordBytes, ' ');
    std::memcpy(records.data(), data, std::min(size, records.size()));
    fast::Header h;
    fast::decode(records.data(), &h);
    if (h.bands.size() > 7 || h.ellipsoid.size() > 20 || h.projection.size() > 6)
        __builtin_trap();
    (void)fast::date_text(h);
    (void)fast::datum_of_ellipsoid(h.ellipsoid);

    size_t at = 0;
    fast::PrefixedRecords reader([&](unsigned char *buffer, int want) {
        const size_t n = std::min(size - at, std::min<size_t>(size_t(want), 700));
        std::memcpy(buffer, data + at, n);
        at += n;
        return static_cast<int>(n);
    });
    unsigned char out[512];
    for (int k = 0; k < 64; ++k) {
        const int n = reader.next(out, sizeof out);
        if (n > static_cast<int>(sizeof out))
            __builtin_trap();
        if (n <= 0)
            break;
    }
    return 0;
}
