// AVHRR GAC and LAC/HRPT records: the first record's description and each whole scan-line
// record of either kind the input holds.
#include "avhrr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    (void)gac_description(data, static_cast<int>(size < kGacFirstRecord ? size : kGacFirstRecord));
    std::vector<unsigned char> gac(static_cast<size_t>(kAvhrrBands) * kGacCells * 2);
    for (size_t at = 0; at + kGacRecord <= size; at += kGacRecord)
        gac_record_to_bands(data + at, gac.data());
    std::vector<uint16_t> lac(static_cast<size_t>(kAvhrrBands) * kLacCells);
    const bool swapped = size >= 10 && lac_words_swapped(data);
    for (size_t at = 0; at + kLacRecord <= size; at += kLacRecord)
        lac_record_to_bands(data + at, swapped, lac.data());
    return 0;
}
