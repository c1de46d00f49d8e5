// Distances between two coordinates of a space, in metres.

#include "kestrum/coords/conversion.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "space_names.h"

#include <algorithm>
#include <cmath>
#include <string>

using kestrum::coords::kPi;

namespace {

// Guarded by KSM_GLOBAL_GDT_MUTEX.
std::string g_radius_datum;
double g_radius = 0.0;

bool scaled(double f) {
    return f != 0.0 && f != 1.0;
}

} // namespace

extern "C" {

int delta_coords_meters_non_abs(const CoordSpace *space, const Dscoord *a, const Dscoord *b,
                                double *dx, double *dy) {
    if (dx != nullptr)
        *dx = 0.0;
    if (dy != nullptr)
        *dy = 0.0;
    if (space == nullptr || a == nullptr || b == nullptr || dx == nullptr || dy == nullptr)
        return 0;
    const double f = space->unit_factor;
    switch (space->coordinate_type) {
    case CoordSys_EN:
        *dx = (a->x - b->x) * (scaled(f) ? f : 1.0);
        *dy = (a->y - b->y) * (scaled(f) ? f : 1.0);
        break;
    case CoordSys_None:
    case CoordSys_RAW:
        *dx = a->x - b->x;
        *dy = a->y - b->y;
        break;
    case CoordSys_LL: {
        CoordSpace en = *space;
        en.coordinate_type = CoordSys_EN;
        Dscoord pa, pb;
        if (cvt_coord_to_coord(space, a, &en, &pa) != 0 || cvt_coord_to_coord(space, b, &en, &pb))
            break; // the distances stay 0
        *dx = (pa.x - pb.x) * (scaled(f) ? f : 1.0);
        *dy = (pa.y - pb.y) * (scaled(f) ? f : 1.0);
        break;
    }
    default:
        break;
    }
    return 0;
}

int delta_coords_meters(const CoordSpace *space, const Dscoord *a, const Dscoord *b, double *dx,
                        double *dy) {
    delta_coords_meters_non_abs(space, a, b, dx, dy);
    if (dx != nullptr)
        *dx = std::fabs(*dx);
    if (dy != nullptr)
        *dy = std::fabs(*dy);
    return 0;
}

int distance_coords_meters(const CoordSpace *space, const Dscoord *a, const Dscoord *b,
                           double *distance) {
    if (space == nullptr || a == nullptr || b == nullptr || distance == nullptr)
        return kss_error::incompatible_coordinate_systems();
    if (space->projection == nullptr || KSS_strcasecmp(space->projection, "GEODETIC") != 0) {
        double dx, dy;
        int result = delta_coords_meters(space, a, b, &dx, &dy);
        *distance = std::sqrt(dx * dx + dy * dy);
        return result;
    }
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    const char *datum = space->datum ? space->datum : "";
    if (KSS_strcasecmp(datum, g_radius_datum.c_str()) != 0) {
        double radius = 0.0;
        if (gdb_set_table("datum_sp") == 0 && gdb_set_name_key(datum) == 0 &&
            gdb_load("radius", "d", &radius) == 0)
            g_radius = radius;
        g_radius_datum = datum;
    }
    CoordSpace en = *space;
    en.coordinate_type = CoordSys_EN;
    Dscoord pa, pb;
    if (cvt_coord_to_coord(space, a, &en, &pa) != 0 || cvt_coord_to_coord(space, b, &en, &pb)) {
        *distance = 0.0;
        return 0;
    }
    const double la = pa.y * kPi / 180.0, lb = pb.y * kPi / 180.0;
    const double dlat = la - lb;
    const double dlon = (pa.x - pb.x) * kPi / 180.0;
    const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(la) * std::cos(lb) * std::sin(dlon / 2) * std::sin(dlon / 2);
    *distance = 2.0 * g_radius * std::asin(std::sqrt(std::min(1.0, h)));
    return 0;
}

} // extern "C"
