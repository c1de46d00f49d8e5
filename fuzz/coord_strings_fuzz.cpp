// Coordinate and length texts as a user types them: lengths with units, read and written back.
#include "kestrum/util/lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    int width = data[0] % 64 - 8;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();

    double metres = str_to_len(text.c_str());
    const char *written = generic_len_to_str(metres, width);
    size_t length = strlen(written);
    // At most the width (or 3) characters of number and a unit of at most two letters.
    if (metres != 0 && std::isfinite(metres) &&
        length > static_cast<size_t>(std::max(width, 3)) + 2)
        abort();
    // A finite length written with its unit reads back to within the three decimals kept, as long
    // as the cut kept the whole number.
    if (std::isfinite(metres) && metres != 0 && std::fabs(metres) < 1e6 &&
        std::fabs(metres) > 1e-12 && width >= 12) {
        double back = str_to_len(written);
        if (std::fabs(back - metres) > std::fabs(metres) * 1e-3)
            abort();
    }
    len_to_str(metres);
    return 0;
}
