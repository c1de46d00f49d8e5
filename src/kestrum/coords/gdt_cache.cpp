// The cache of geodetic coordinate systems, the geographic system of the last datum, the error
// handler of the geodetic library and single transformations.

#include "gdt_cache.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/threads.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::coords {
namespace {

struct Entry {
    std::string datum, projection, units;
    int id = -1;
    int8_t score = 0;
};

// Guarded by KSM_GLOBAL_GDT_MUTEX.
std::vector<Entry> g_cache;
std::string g_geographic_datum;
int g_geographic_id = -1;
bool g_handler_installed = false;
unsigned long g_generation = 0;

// Scores count uses up and misses down; they stop at the ends of their range, so that an entry
// used often is never taken for one used seldom.
void bump(int8_t &score, int step) {
    int s = score + step;
    score = static_cast<int8_t>(s > INT8_MAX ? INT8_MAX : s < INT8_MIN ? INT8_MIN : s);
}

int record_message(const char *message) {
    if (message == nullptr || message[0] == 'P' || message[0] == 'p')
        return 0;
    kss_error::geodetic_transform_error(message);
    return 0;
}

} // namespace

int cached_system(const char *datum, const char *projection, const char *units) {
    if (datum == nullptr || projection == nullptr || units == nullptr)
        return -1;
    MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    // Installed before the first system is made, so that its creation's errors are recorded.
    install_error_handler();
    int found = -1;
    bool matched = false;
    for (Entry &e : g_cache) {
        if (!matched && e.datum == datum && e.projection == projection && e.units == units) {
            bump(e.score, 1);
            found = e.id;
            matched = true;
        } else {
            bump(e.score, -1);
        }
    }
    if (matched)
        return found;
    Entry *slot;
    if (static_cast<int>(g_cache.size()) < kCacheSize) {
        g_cache.emplace_back();
        slot = &g_cache.back();
    } else {
        slot = &g_cache[0];
        for (Entry &e : g_cache)
            if (e.score < slot->score)
                slot = &e;
        if (slot->id != -1) {
            gdt_delete_coord_sys(&slot->id);
            ++g_generation;
        }
        *slot = Entry{};
    }
    slot->datum = datum;
    slot->projection = projection;
    slot->units = units;
    slot->id = gdt_crelock_coord_sys(datum, projection, units);
    if (slot->id <= 0)
        slot->id = -1;
    return slot->id;
}

int geographic_system(const char *datum) {
    MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    install_error_handler();
    const std::string name = datum ? datum : "";
    if (name != g_geographic_datum) {
        if (g_geographic_id != -1) {
            gdt_delete_coord_sys(&g_geographic_id);
            ++g_generation;
        }
        g_geographic_id = datum ? gdt_crelock_coord_sys(datum, "GEODETIC", "radians") : -1;
        if (g_geographic_id <= 0)
            g_geographic_id = -1;
        g_geographic_datum = name;
    }
    return g_geographic_id;
}

unsigned long generation() {
    return g_generation;
}

void install_error_handler() {
    MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (!g_handler_installed) {
        gdt_install_error(record_message);
        g_handler_installed = true;
    }
}

int transform_point(int source, int target, double x, double y, double z, double *x_out,
                    double *y_out, double *z_out) {
    const bool has_height = !std::isnan(z);
    double zin = has_height ? z : 0.0;
    double xo = 0.0, yo = 0.0, zo = 0.0;
    {
        MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
        if (!g_handler_installed)
            install_error_handler();
        if (kestrum::geo::transform_between(source, target, x, y, zin, &xo, &yo, &zo) != 0)
            return 31;
    }
    *x_out = xo;
    *y_out = yo;
    *z_out = has_height ? zo : z;
    return 0;
}

int cache_entries() {
    MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    return static_cast<int>(g_cache.size());
}

int cache_lookup_id(const char *datum, const char *projection, const char *units) {
    MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    for (const Entry &e : g_cache)
        if (e.datum == datum && e.projection == projection && e.units == units)
            return e.id;
    return 0;
}

void cache_clear() {
    MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    for (Entry &e : g_cache)
        if (e.id != -1)
            gdt_delete_coord_sys(&e.id);
    g_cache.clear();
    ++g_generation;
}

} // namespace kestrum::coords
