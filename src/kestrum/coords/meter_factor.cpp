// Metres per unit and the unit name of a (datum, projection, units) triple, asked of the
// geodetic coordinate system, and the zone of an AMG projection name. The records take their unit
// factors from here once the library is loaded.

#include "gdt_cache.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

__attribute__((constructor)) void register_meter_factor() {
    KSS_register_meter_factor(get_meter_factor_from_datum_proj);
}

} // namespace

extern "C" {

double get_meter_factor_from_datum_proj(const char *datum, const char *projection,
                                        const char *units) {
    if (datum == nullptr || projection == nullptr || units == nullptr ||
        std::strcmp(datum, "RAW") == 0 || std::strcmp(projection, "GEODETIC") == 0)
        return 1.0;
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    int id = kestrum::coords::cached_system(datum, projection, units);
    if (id <= 0)
        return 1.0;
    char attribute[] = "horizontal_factor";
    char type[] = "d";
    double factor = 0.0;
    if (gdt_inq_coord_sys(&id, "units", attribute, type, &factor, sizeof factor) != 0 ||
        factor == 0.0)
        return 1.0;
    return factor;
}

char *get_units_from_datum_proj(const char *datum, const char *projection, const char *units) {
    if (datum == nullptr || projection == nullptr || units == nullptr ||
        std::strcmp(datum, "RAW") == 0)
        return strsave("Meters");
    if (std::strcmp(projection, "GEODETIC") == 0)
        return strsave("Decimal Degrees");
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    int id = kestrum::coords::cached_system(datum, projection, units);
    char label[1024] = {0};
    if (id > 0) {
        char attribute[] = "horizontal_label";
        char type[] = "s";
        if (gdt_inq_coord_sys(&id, "units", attribute, type, label, sizeof label - 1) != 0)
            label[0] = '\0';
    }
    return strsave(label[0] != '\0' ? label : units);
}

int KSS_get_zone(const char *projection) {
    if (projection == nullptr || strncasecmp(projection, "TMAMG", 5) != 0)
        return 0;
    size_t end = std::strlen(projection);
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(projection[start - 1])))
        --start;
    if (start == end)
        return 0;
    long zone = std::strtol(projection + start, nullptr, 10);
    return zone > INT32_MAX ? INT32_MAX : static_cast<int>(zone);
}

} // extern "C"
