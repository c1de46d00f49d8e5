// Coordinate space records (block CoordinateSpace) and points (Dscoord) whose member names
// depend on the coordinate type of their space.

#include "kestrum/records/coordspace.h"

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/header_basics.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/numbers.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

using namespace kestrum::records;

namespace {

// Without the geodetic layer only the common foot units are known.
double common_unit_factor(const char *datum, const char *projection, const char *units) {
    if (datum == nullptr || projection == nullptr || units == nullptr)
        return 1.0;
    if (std::string(datum) == "RAW" || std::string(projection) == "GEODETIC")
        return 1.0;
    if (KSS_strcasecmp(units, "FEET") == 0)
        return 0.3048;
    if (KSS_strcasecmp(units, "US_SURVEY_FEET") == 0)
        return 1200.0 / 3937.0;
    return 1.0;
}

// Constant-initialised, so a registration made while the library loads is never overwritten.
std::atomic<KssMeterFactorFn> g_meter_factor{common_unit_factor};

double meter_factor(const char *datum, const char *projection, const char *units) {
    return g_meter_factor.load(std::memory_order_acquire)(datum, projection, units);
}

enum {
    COORDSPACE_DATUM = 0,
    COORDSPACE_PROJECTION = 1,
    COORDSPACE_COORDTYPE = 2,
    COORDSPACE_UNITS = 3,
    COORDSPACE_ROTATION = 4,
    COORDSPACE_PROJTYPE = 5,
    COORDSPACE_ZONE = 6,
    COORDSPACE_MASTER = 7,
    COORDSPACE_CELLINFO = 8,
    COORDSPACE_ELLIPSOID = 11,
};

const KssEnum coord_types[] = {{0, "None"}, {1, "RAW"},     {2, "EN"},   {3, "LL"},
                               {2, "UTM"},  {3, "LatLong"}, {0, nullptr}};

enum { OLD_NONE = 0, OLD_RAW = 1, OLD_AMG = 2, OLD_UTM = 3 };
const KssEnum projection_types[] = {{0, "None"}, {1, "Raw"}, {2, "AMG"}, {3, "UTM"}, {0, nullptr}};

const KssMember coordspace_table[] = {
    {COORDSPACE_DATUM, "Datum", VTYPE_STRING, nullptr},
    {COORDSPACE_PROJECTION, "Projection", VTYPE_STRING, nullptr},
    {COORDSPACE_COORDTYPE, "CoordinateType", VTYPE_ENUM, coord_types},
    {COORDSPACE_UNITS, "Units", VTYPE_STRING, nullptr},
    {COORDSPACE_ROTATION, "Rotation", VTYPE_DMS, nullptr},
    {COORDSPACE_COORDTYPE, "CoordinateSystem", VTYPE_ENUM, coord_types},
    {COORDSPACE_PROJTYPE, "ProjectionType", VTYPE_ENUM, projection_types},
    {COORDSPACE_ZONE, "Zone", VTYPE_INT, nullptr},
    {COORDSPACE_MASTER, "MasterDataset", VTYPE_STRING, nullptr},
    {COORDSPACE_CELLINFO, "CellInfo", VTYPE_BLOCK, nullptr},
    {9, "MasterOriginCellX", VTYPE_FLOAT, nullptr},
    {10, "MasterOriginCellY", VTYPE_FLOAT, nullptr},
    {COORDSPACE_ELLIPSOID, "Ellipsoid", VTYPE_BLOCK, nullptr},
    {12, "ScaleFactor", VTYPE_FLOAT, nullptr},
    {13, "MiddleLatitude", VTYPE_DMS, nullptr},
    {14, "StdParallel1", VTYPE_DMS, nullptr},
    {15, "StdParallel2", VTYPE_DMS, nullptr},
    {16, "CentralMeridian", VTYPE_DMS, nullptr},
    {17, "LatitudeRadius", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// One read of a CoordinateSpace block: the record and the older form met on the way.
struct SpaceRead {
    CoordSpace *space;
    bool old_form = false;
    int32_t projection_type = OLD_NONE;
    int32_t zone = 0;
    CellInfo *cellinfo = nullptr;
};

void read_coordspace_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<SpaceRead *>(record);
    CoordSpace *cs = r->space;
    switch (v->code) {
    case COORDSPACE_DATUM:
        take_string(&cs->datum, v->v.s);
        break;
    case COORDSPACE_PROJECTION:
        take_string(&cs->projection, v->v.s);
        break;
    case COORDSPACE_COORDTYPE:
        cs->coordinate_type = v->v.i;
        break;
    case COORDSPACE_UNITS:
        take_string(&cs->units, v->v.s);
        break;
    case COORDSPACE_ROTATION:
        cs->rotation = v->v.d * kDegToRad;
        break;
    case COORDSPACE_PROJTYPE:
        r->old_form = true;
        r->projection_type = v->v.i;
        break;
    case COORDSPACE_ZONE:
        r->old_form = true;
        r->zone = v->v.i;
        break;
    case COORDSPACE_CELLINFO:
        r->old_form = true;
        if (r->cellinfo == nullptr)
            df_cellinfo(&r->cellinfo);
        eg_cellinfo_noalloc(r->cellinfo, nullptr);
        break;
    case COORDSPACE_ELLIPSOID: {
        Ellipsoid discarded{};
        eg_ellipsoid_noalloc(&discarded, nullptr);
        break;
    }
    default:
        free_member_value(v);
        break;
    }
}

int read_coordspace(CoordSpace *cs, const char *path, CellInfo **cellinfo_out) {
    if (cellinfo_out != nullptr)
        *cellinfo_out = nullptr;
    if (cs == nullptr)
        return kss_error::internal_error("Null structure pointer");
    HeaderLock lock;
    clear_string(&cs->datum);
    clear_string(&cs->projection);
    clear_string(&cs->units);
    SpaceRead r{cs};
    int result = eg_general(&r, path, "CoordinateSpace", coordspace_table, read_coordspace_member);

    if (r.old_form) {
        char name[32];
        if (r.projection_type == OLD_AMG) {
            take_string(&cs->datum, strsave("AGD66"));
            std::snprintf(name, sizeof name, "TMAMG%d", r.zone);
            take_string(&cs->projection, strsave(name));
        } else if (r.projection_type == OLD_UTM) {
            take_string(&cs->datum, strsave("WGS84"));
            std::snprintf(name, sizeof name, "NUTM%d", r.zone);
            take_string(&cs->projection, strsave(name));
        } else {
            take_string(&cs->datum, strsave("RAW"));
            take_string(&cs->projection, strsave("RAW"));
            if (r.cellinfo == nullptr)
                df_cellinfo(&r.cellinfo);
        }
    }
    if (cellinfo_out != nullptr)
        *cellinfo_out = r.cellinfo;
    else
        ef_cellinfo(r.cellinfo);

    if (result == 0) {
        if (is_empty(cs->units))
            take_string(&cs->units, strsave(is_raw_cspace(cs) ? "METERS" : "natural"));
        if (cs->datum == nullptr)
            cs->datum = strsave("");
        if (cs->projection == nullptr)
            cs->projection = strsave("");
        if (*cs->datum == '\0') {
            result = kss_error::invalid_coordinate_space("No Datum");
        } else if (*cs->projection == '\0') {
            result = kss_error::invalid_coordinate_space("No Projection");
        } else if (cs->coordinate_type != CoordSys_RAW && cs->coordinate_type != CoordSys_EN &&
                   cs->coordinate_type != CoordSys_LL) {
            result = kss_error::invalid_coordinate_space(
                "Bad (or no) CoordinateSystem (should be RAW, EN, or LL)");
        } else if (is_raw_cspace(cs) && KSS_strcasecmp(cs->units, "METERS") != 0) {
            if (KSS_strcasecmp(cs->units, "natural") == 0) {
                take_string(&cs->units, strsave("METERS"));
            } else {
                char text[300];
                std::snprintf(text, sizeof text,
                              "\n  Units were set to %.200s, must be METERS for a RAW coordinate "
                              "space",
                              cs->units);
                result = kss_error::invalid_coordinate_space(text);
            }
        }
        if (result == 0)
            cs->unit_factor = meter_factor(cs->datum, cs->projection, cs->units);
    }
    return result;
}

void write_coordspace_members(const void *record) {
    const auto *cs = static_cast<const CoordSpace *>(record);
    ep_line(&cs->datum, COORDSPACE_DATUM, coordspace_table);
    ep_line(&cs->projection, COORDSPACE_PROJECTION, coordspace_table);
    ep_line(&cs->coordinate_type, COORDSPACE_COORDTYPE, coordspace_table);
    if (!is_empty(cs->units) &&
        KSS_strcasecmp(cs->units, is_raw_cspace(cs) ? "METERS" : "natural") != 0)
        ep_line(&cs->units, COORDSPACE_UNITS, coordspace_table);
    double degrees = cs->rotation * kRadToDeg;
    ep_line(&degrees, COORDSPACE_ROTATION, coordspace_table);
}

// ---- Points ----

const KssMember raw_point_table[] = {
    {0, "MetersX", VTYPE_FLOAT, nullptr},        {1, "MetersY", VTYPE_FLOAT, nullptr},
    {2, "MetersZ", VTYPE_FLOAT, nullptr},        {0, "MasterDatasetX", VTYPE_FLOAT, nullptr},
    {1, "MasterDatasetY", VTYPE_FLOAT, nullptr}, {0, nullptr, VTYPE_NONE, nullptr},
};
const KssMember en_point_table[] = {
    {0, "Eastings", VTYPE_FLOAT, nullptr},
    {1, "Northings", VTYPE_FLOAT, nullptr},
    {2, "MetersZ", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};
const KssMember ll_point_table[] = {
    {0, "Latitude", VTYPE_DMS, nullptr},
    {1, "Longitude", VTYPE_DMS, nullptr},
    {2, "MetersZ", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// The point table of the last point read or written (guarded by the header lock).
const KssMember *g_point_table = raw_point_table;

int point_kind(const CoordSpace *space) {
    if (space != nullptr &&
        (space->coordinate_type == CoordSys_EN || space->coordinate_type == CoordSys_LL))
        return space->coordinate_type;
    return CoordSys_RAW;
}

const KssMember *point_table_for(int kind) {
    return kind == CoordSys_EN   ? en_point_table
           : kind == CoordSys_LL ? ll_point_table
                                 : raw_point_table;
}

void read_raw_point_member(void *record, KssMemberValue *v) {
    auto *p = static_cast<Dscoord *>(record);
    (v->code == 0 ? p->x : v->code == 1 ? p->y : p->z) = v->v.d;
}

void read_ll_point_member(void *record, KssMemberValue *v) {
    auto *p = static_cast<Dscoord *>(record);
    if (v->code == 0)
        p->y = v->v.d * kDegToRad;
    else if (v->code == 1)
        p->x = v->v.d * kDegToRad;
    else
        p->z = v->v.d;
}

void write_xy_point(const void *record) {
    const auto *p = static_cast<const Dscoord *>(record);
    ep_line(&p->x, 0, g_point_table);
    ep_line(&p->y, 1, g_point_table);
}

void write_ll_point(const void *record) {
    const auto *p = static_cast<const Dscoord *>(record);
    double latitude = p->y * kRadToDeg;
    double longitude = p->x * kRadToDeg;
    ep_line(&latitude, 0, ll_point_table);
    ep_line(&longitude, 1, ll_point_table);
}

} // namespace

void kestrum::records::read_nested_coordspace(CoordSpace *space) {
    eg_coordspace_noalloc(space, nullptr);
    if (is_empty(space->units))
        take_string(&space->units, strsave("natural"));
    space->unit_factor = meter_factor(space->datum, space->projection, space->units);
}

extern "C" {

int ea_coordspace(CoordSpace **space) {
    *space = alloc_record<CoordSpace>();
    (*space)->unit_factor = 1.0;
    return 0;
}

int ee_coordspace(KssMember **table) {
    return copy_member_table(table, coordspace_table);
}

int ef_coordspace_contents(CoordSpace *space) {
    if (space != nullptr) {
        clear_string(&space->datum);
        clear_string(&space->projection);
        clear_string(&space->units);
    }
    return 0;
}

int ef_coordspace(CoordSpace *space) {
    ef_coordspace_contents(space);
    safe_free(space);
    return 0;
}

int eg_coordspace_noalloc(CoordSpace *space, const char *path) {
    return read_coordspace(space, path, nullptr);
}

int eg_coordspace(CoordSpace **space, const char *path) {
    ea_coordspace(space);
    return read_coordspace(*space, path, nullptr);
}

int eg_coordspace_noalloc_special(CoordSpace *space, const char *path, CellInfo **cellinfo) {
    return read_coordspace(space, path, cellinfo);
}

int eg_coordspace_special(CoordSpace **space, const char *path, CellInfo **cellinfo) {
    ea_coordspace(space);
    return read_coordspace(*space, path, cellinfo);
}

int ep_coordspace(CoordSpace *space, const char *path) {
    return ep_general(space, path, "CoordinateSpace", write_coordspace_members);
}

int cp_coordspace_noalloc(CoordSpace *destination, const CoordSpace *source) {
    if (destination == nullptr || source == nullptr)
        return 0;
    char *datum = source->datum ? strsave(source->datum) : nullptr;
    char *projection = source->projection ? strsave(source->projection) : nullptr;
    char *units = source->units ? strsave(source->units) : nullptr;
    ef_coordspace_contents(destination);
    *destination = *source;
    destination->datum = datum;
    destination->projection = projection;
    destination->units = units;
    return 0;
}

int cp_coordspace(CoordSpace **out, const CoordSpace *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_coordspace(out);
    return cp_coordspace_noalloc(*out, source);
}

int df_coordspace_noalloc(CoordSpace *space) {
    ef_coordspace_contents(space);
    space->datum = strsave("RAW");
    space->projection = strsave("RAW");
    space->coordinate_type = CoordSys_RAW;
    space->units = strsave("natural");
    space->rotation = 0.0;
    space->unit_factor = 1.0;
    return 0;
}

int df_coordspace(CoordSpace **space) {
    ea_coordspace(space);
    return df_coordspace_noalloc(*space);
}

int ea_dscoord(Dscoord **point) {
    *point = alloc_record<Dscoord>();
    (*point)->z = ksm_nanval();
    return 0;
}

int ef_dscoord(Dscoord *point) {
    safe_free(point);
    return 0;
}

int ee_dscoord(KssMember **table) {
    HeaderLock lock;
    return copy_member_table(table, g_point_table);
}

int eg_dscoord_spec_noalloc(Dscoord *point, const char *path, const CoordSpace *space) {
    HeaderLock lock;
    int kind = point_kind(space);
    g_point_table = point_table_for(kind);
    point->z = ksm_nanval();
    return eg_general(point, path, nullptr, g_point_table,
                      kind == CoordSys_LL ? read_ll_point_member : read_raw_point_member);
}

int eg_dscoord_spec(Dscoord **point, const char *path, const CoordSpace *space) {
    ea_dscoord(point);
    return eg_dscoord_spec_noalloc(*point, path, space);
}

int ep_dscoord_spec(Dscoord *point, const char *path, const char *keyword,
                    const CoordSpace *space) {
    HeaderLock lock;
    int kind = point_kind(space);
    g_point_table = point_table_for(kind);
    return ep_general(point, path, keyword, kind == CoordSys_LL ? write_ll_point : write_xy_point);
}

int cp_dscoord(Dscoord *destination, const Dscoord *source) {
    *destination = *source;
    return 0;
}

int dscoord_cmp(const Dscoord *a, const Dscoord *b) {
    auto differ = [](double p, double q) { return !std::isnan(p) && !std::isnan(q) && p != q; };
    return differ(a->x, b->x) || differ(a->y, b->y) || differ(a->z, b->z) ? 1 : 0;
}

int is_raw_cspace(const CoordSpace *space) {
    if (space == nullptr)
        return 1;
    auto raw = [](const char *s) { return s == nullptr || KSS_strcasecmp(s, "RAW") == 0; };
    return raw(space->datum) && raw(space->projection) ? 1 : 0;
}

void KSS_register_meter_factor(KssMeterFactorFn factor) {
    g_meter_factor.store(factor ? factor : common_unit_factor, std::memory_order_release);
}

} // extern "C"
