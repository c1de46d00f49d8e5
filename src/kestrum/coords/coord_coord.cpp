// Coordinates from one coordinate space to another, through the geodetic library's cached
// systems.

#include "gdt_cache.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <algorithm>
#include <string>

namespace {

constexpr double kHalfPi = 1.5707963267948966;

int type_of(const CoordSpace *space) {
    if (space == nullptr || space->coordinate_type == CoordSys_None)
        return CoordSys_RAW;
    return space->coordinate_type;
}

bool same_name(const char *a, const char *b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return KSS_strcasecmp(a, b) == 0;
}

bool same_units(const CoordSpace *a, const CoordSpace *b) {
    return same_name(a->units, b->units) ||
           get_meter_factor_from_datum_proj(a->datum, a->projection, a->units) ==
               get_meter_factor_from_datum_proj(b->datum, b->projection, b->units);
}

// The two systems of a conversion in one step (EN to LL, EN to EN, LL to EN), looked up by the
// names of the two spaces. A thread keeps those of its last conversion and looks them up again
// only when a name or a type changes or the cache has deleted a system since.
struct Resolved {
    int from = -1, to = -1;
    std::string names[6]; // source datum, projection, units; target datum, projection, units
    unsigned long generation = 0;
    int source = -1, target = -1;
    bool valid = false;

    static bool same(const std::string &kept, const char *name) {
        return name != nullptr && kept == name;
    }
    bool matches(int f, int t, const CoordSpace *s, const CoordSpace *d) const {
        return valid && from == f && to == t && same(names[0], s->datum) &&
               same(names[1], s->projection) && same(names[2], s->units) &&
               same(names[3], d->datum) && same(names[4], d->projection) &&
               same(names[5], d->units);
    }
};

// The source and target systems of a one-step conversion; called under KSM_GLOBAL_GDT_MUTEX.
void resolve_pair(int from, int to, const CoordSpace *source, const CoordSpace *target,
                  int *source_id, int *target_id) {
    using kestrum::coords::cached_system;
    using kestrum::coords::generation;
    using kestrum::coords::geographic_system;
    thread_local Resolved last;
    if (last.matches(from, to, source, target) && last.generation == generation()) {
        *source_id = last.source;
        *target_id = last.target;
        return;
    }
    const unsigned long before = generation();
    *source_id = from == CoordSys_LL
                     ? geographic_system(source->datum)
                     : cached_system(source->datum, source->projection, source->units);
    *target_id = to == CoordSys_LL
                     ? geographic_system(target->datum)
                     : cached_system(target->datum, target->projection, target->units);
    const char *names[6] = {source->datum, source->projection, source->units,
                            target->datum, target->projection, target->units};
    last.valid = std::all_of(names, names + 6, [](const char *n) { return n != nullptr; });
    if (!last.valid)
        return;
    for (int i = 0; i < 6; ++i)
        last.names[i] = names[i];
    last.from = from;
    last.to = to;
    last.source = *source_id;
    last.target = *target_id;
    // A lookup that deleted a system leaves the pair to be looked up again next time.
    last.generation = before;
}

int convert(const CoordSpace *source, const Dscoord *coord, const CoordSpace *target, Dscoord *out,
            int strict) {
    if (coord == nullptr || out == nullptr)
        return kss_error::incompatible_coordinate_systems();
    if (check_2_regs(source, target, strict) != 0)
        return 16;
    const int from = type_of(source), to = type_of(target);
    if (from == CoordSys_RAW && to == CoordSys_RAW) {
        *out = *coord;
        return 0;
    }
    if (source != nullptr && target != nullptr && from == to &&
        same_name(source->datum, target->datum) &&
        same_name(source->projection, target->projection) && same_units(source, target)) {
        *out = *coord;
        return 0;
    }
    // The systems of one conversion stay as looked up until it is done.
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    using kestrum::coords::cached_system;
    using kestrum::coords::geographic_system;
    using kestrum::coords::transform_point;
    double x = coord->x, y = coord->y, z = coord->z;
    int result;
    if ((from == CoordSys_EN && (to == CoordSys_EN || to == CoordSys_LL)) ||
        (from == CoordSys_LL && to == CoordSys_EN)) {
        int source_id, target_id;
        resolve_pair(from, to, source, target, &source_id, &target_id);
        if (from == CoordSys_LL)
            y = std::clamp(y, -kHalfPi, kHalfPi);
        result = transform_point(source_id, target_id, x, y, z, &x, &y, &z);
    } else if (from == CoordSys_LL && to == CoordSys_LL) {
        // Each system is looked up just before its step: the geographic system of the target
        // datum replaces that of the source datum.
        result = transform_point(geographic_system(source->datum),
                                 cached_system(source->datum, source->projection, source->units), x,
                                 y, z, &x, &y, &z);
        if (result == 0)
            result =
                transform_point(cached_system(source->datum, source->projection, source->units),
                                cached_system(target->datum, target->projection, target->units), x,
                                y, z, &x, &y, &z);
        if (result == 0)
            result =
                transform_point(cached_system(target->datum, target->projection, target->units),
                                geographic_system(target->datum), x, y, z, &x, &y, &z);
    } else {
        return kss_error::incompatible_coordinate_systems();
    }
    if (result != 0)
        return result;
    out->x = x;
    out->y = y;
    out->z = z;
    return 0;
}

} // namespace

extern "C" {

int cvt_coord_to_coord(const CoordSpace *source, const Dscoord *coord, const CoordSpace *target,
                       Dscoord *out) {
    return convert(source, coord, target, out, 1);
}

int cvt_any_coord_to_coord(const CoordSpace *source, const Dscoord *coord, const CoordSpace *target,
                           Dscoord *out) {
    return convert(source, coord, target, out, 0);
}

} // extern "C"
