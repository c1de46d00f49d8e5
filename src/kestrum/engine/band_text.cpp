// The text of a band identifier.

#include "kestrum/engine/samples_and_bands.h"

#include "kestrum/records/header_basics.h"

#include <cstdio>

namespace {

bool present(const char *s) {
    return s != nullptr && *s != '\0';
}

} // namespace

extern "C" int pr_band_info(char *buffer, size_t size, const BandId *band) {
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    if (band == nullptr)
        return 0;
    if (present(band->Value) && present(band->Units))
        std::snprintf(buffer, size, "%s_%s", band->Value, band->Units);
    else if (present(band->Value))
        std::snprintf(buffer, size, "%s", band->Value);
    else if (present(band->Units))
        std::snprintf(buffer, size, "%s", band->Units);
    return 0;
}
