// Weak stand-ins for services of other subsystems that the records need (see
// internal/record_standins.h). The real definitions, when linked, take their place.

#include "internal/record_standins.h"
#include "kestrum/memory.h"
#include "kestrum/threads.h"

#include <string>

extern "C" {

__attribute__((weak)) double
get_meter_factor_from_datum_proj(const char *datum, const char *projection, const char *units) {
    if (datum == nullptr || projection == nullptr || units == nullptr)
        return 1.0;
    if (std::string(datum) == "RAW" || std::string(projection) == "GEODETIC")
        return 1.0;
    // Without the geodetic tables only the common foot units are known.
    if (KSS_strcasecmp(units, "FEET") == 0)
        return 0.3048;
    if (KSS_strcasecmp(units, "US_SURVEY_FEET") == 0)
        return 1200.0 / 3937.0;
    return 1.0;
}

__attribute__((weak)) int is_raw_cspace(const CoordSpace *space) {
    if (space == nullptr)
        return 1;
    auto raw = [](const char *s) { return s == nullptr || KSS_strcasecmp(s, "RAW") == 0; };
    return raw(space->datum) && raw(space->projection) ? 1 : 0;
}

} // extern "C"

namespace {
// Guarded by the header lock, like the reader that sets it.
std::string g_read_version;
bool g_have_version = false;
} // namespace

extern "C" {

__attribute__((weak)) const char *KSS_get_dshdr_read_version(void) {
    return g_have_version ? g_read_version.c_str() : nullptr;
}

__attribute__((weak)) void KSS_set_dshdr_read_version(const char *version) {
    g_have_version = version != nullptr;
    g_read_version = version ? version : "";
}

} // extern "C"
