// Comparing coordinate spaces, whether two spaces register, whether a space can be used, and the
// names of the coordinate types.

#include "gdt_cache.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "space_names.h"

#include <initializer_list>

using kestrum::coords::is_raw;
using kestrum::coords::same_name;

namespace {

bool missing(const char *s) {
    return s == nullptr || *s == '\0';
}

bool same_rotation(double a, double b) {
    return static_cast<float>(a) == static_cast<float>(b);
}

bool same_units(const CoordSpace *a, const CoordSpace *b) {
    if (same_name(a->units, b->units))
        return true;
    return static_cast<float>(
               get_meter_factor_from_datum_proj(a->datum, a->projection, a->units)) ==
           static_cast<float>(get_meter_factor_from_datum_proj(b->datum, b->projection, b->units));
}

CoordSpace literal(const char *datum, const char *projection, int type, const char *units) {
    return CoordSpace{const_cast<char *>(datum),
                      const_cast<char *>(projection),
                      type,
                      const_cast<char *>(units),
                      0.0,
                      1.0};
}

} // namespace

extern "C" {

const KssEnum ev_CST[] = {{0, "None"}, {1, "RAW"},     {2, "EN"},   {3, "LL"},
                          {2, "UTM"},  {3, "LatLong"}, {0, nullptr}};

int coordspaces_equal(const CoordSpace *a, const CoordSpace *b) {
    if (a == nullptr || b == nullptr || a->datum == nullptr || a->projection == nullptr ||
        b->datum == nullptr || b->projection == nullptr)
        return 0;
    return KSS_strcasecmp(a->datum, b->datum) == 0 &&
           KSS_strcasecmp(a->projection, b->projection) == 0 &&
           a->coordinate_type == b->coordinate_type && same_rotation(a->rotation, b->rotation) &&
           same_units(a, b);
}

int string_to_coordsystype(const char *name) {
    if (name == nullptr)
        return 0;
    for (const KssEnum *e = ev_CST; e->name != nullptr; ++e)
        if (KSS_strcasecmp(e->name, name) == 0)
            return e->value;
    return 0;
}

const char *coordsystype_to_string(int code) {
    for (const KssEnum *e = ev_CST; e->name != nullptr; ++e)
        if (e->value == code)
            return e->name;
    return nullptr;
}

int check_2_regs(const CoordSpace *a, const CoordSpace *b, int strict) {
    if (a == nullptr && b == nullptr)
        return 0;
    if (a == nullptr || b == nullptr) {
        const CoordSpace *other = a ? a : b;
        return is_raw(other->datum) ? 0 : kss_error::incompatible_coordinate_systems();
    }
    if (strict) {
        if (same_name(a->datum, b->datum) && same_name(a->projection, b->projection) &&
            same_rotation(a->rotation, b->rotation))
            return 0;
        return kss_error::incompatible_coordinate_systems();
    }
    const int raw =
        is_raw(a->datum) + is_raw(a->projection) + is_raw(b->datum) + is_raw(b->projection);
    return raw == 0 || raw == 4 ? 0 : kss_error::incompatible_coordinate_systems();
}

int KSM_coordspace_valid(const CoordSpace *space) {
    if (space == nullptr || space->datum == nullptr || space->projection == nullptr ||
        space->units == nullptr)
        return 0;
    if (is_raw_cspace(space) && space->coordinate_type == CoordSys_RAW &&
        KSS_strcasecmp(space->units, "meters") == 0)
        return 1;
    if (KSS_strcasecmp(space->projection, "LOCAL") == 0)
        return 1;
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    int id = gdt_crelock_coord_sys(space->datum, space->projection, space->units);
    if (id <= 0)
        return 0;
    gdt_delete_coord_sys(&id);
    return 1;
}

int coordspace_valid(const char *datum, const char *projection, const char *units) {
    if (missing(datum) && missing(projection))
        return 0;
    const int type = is_raw(datum) || is_raw(projection) ? CoordSys_RAW : CoordSys_EN;
    const CoordSpace trial =
        literal(missing(datum) ? "RAW" : datum, missing(projection) ? "RAW" : projection, type,
                missing(units) ? "METERS" : units);
    const CoordSpace raw = literal("RAW", "RAW", CoordSys_RAW, "natural");
    if (check_2_regs(&trial, &raw, 0) == 0)
        return 1;
    const CoordSpace geodetic = literal("WGS84", "GEODETIC", CoordSys_EN, "METERS");
    if (check_2_regs(&trial, &geodetic, 0) != 0)
        return 0;
    // Registering loosely compares the kinds of the spaces only: a georeferenced pair must also
    // name a datum and projection the geodetic library has, in one of its units.
    for (const char *named_units : {"natural", "METERS"}) {
        const CoordSpace named = literal(trial.datum, trial.projection, CoordSys_EN, named_units);
        if (KSM_coordspace_valid(&named))
            return 1;
    }
    kss_error::incompatible_coordinate_systems();
    return 0;
}

int coordspace_and_coordsystype_valid(int type, const char *datum, const char *projection,
                                      const char *units) {
    if (!coordspace_valid(datum, projection, units))
        return 0;
    auto raw_or_missing = [](const char *s) { return missing(s) || is_raw(s); };
    if (type == CoordSys_RAW)
        return raw_or_missing(datum) && raw_or_missing(projection);
    if (type == CoordSys_EN || type == CoordSys_LL)
        return !raw_or_missing(datum) && !raw_or_missing(projection);
    return 0;
}

} // extern "C"
