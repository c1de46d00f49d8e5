// Coordinates from one coordinate space to another, through the geodetic library's cached
// systems.

#include "gdt_cache.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "space_names.h"

#include <algorithm>

using kestrum::coords::same_name;

namespace {

constexpr double kHalfPi = 1.5707963267948966;

int type_of(const CoordSpace *space) {
    if (space == nullptr || space->coordinate_type == CoordSys_None)
        return CoordSys_RAW;
    return space->coordinate_type;
}

bool coord_coord_same_units(const CoordSpace *a, const CoordSpace *b) {
    return same_name(a->units, b->units) ||
           get_meter_factor_from_datum_proj(a->datum, a->projection, a->units) ==
               get_meter_factor_from_datum_proj(b->datum, b->projection, b->units);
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
        same_name(source->projection, target->projection) &&
        coord_coord_same_units(source, target)) {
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
    if (from == CoordSys_EN && to == CoordSys_LL) {
        result = transform_point(cached_system(source->datum, source->projection, source->units),
                                 geographic_system(target->datum), x, y, z, &x, &y, &z);
    } else if (from == CoordSys_EN && to == CoordSys_EN) {
        result = transform_point(cached_system(source->datum, source->projection, source->units),
                                 cached_system(target->datum, target->projection, target->units), x,
                                 y, z, &x, &y, &z);
    } else if (from == CoordSys_LL && to == CoordSys_EN) {
        y = std::clamp(y, -kHalfPi, kHalfPi);
        result = transform_point(geographic_system(source->datum),
                                 cached_system(target->datum, target->projection, target->units), x,
                                 y, z, &x, &y, &z);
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
