// USGS DOQ headers: the version test, the fixed-format records and the keyword header read into
// a dataset header, on any bytes.
#include "doq_reader.h"

#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int v = doq::version(data, size);
    if (v < 0 || v > 2)
        __builtin_trap();
    doq::Header h;
    bool unusual = false;
    if (doq::parse_version_1(data, size, &h, &unusual)) {
        if (h.record_length < doq::kRecordBytesRead || h.bands() < 1)
            __builtin_trap();
        for (int f = 0; f < doq::kFieldCount; ++f)
            (void)h.text(static_cast<doq::Field>(f));
    }
    DatasetHeader *header = nullptr;
    ea_dshdr(&header);
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (doq::version_2_dataset(header, text, static_cast<int64_t>(size)) == 0 &&
        (header->HeaderOffset < 0 || header->HeaderOffset > static_cast<int64_t>(size) ||
         header->rasterinfo.NrOfBands < 1))
        __builtin_trap();
    ef_dshdr(header);
    return 0;
}
