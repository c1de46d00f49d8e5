// Ellipsoid records (block Ellipsoid) and the table of named ellipsoids.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/warp_control.h"

using namespace kestrum::records;

namespace {

// The numbers are the values kept in EllipsoidType. From 2 on they also select the row of the
// named table, so the two lists must stay in step. The row with a null name ends the list; its 0
// is not a second "None".
const KssEnum ellipsoid_types[] = {
    {0, "None"},      {1, "UserDefined"},   {2, "GRS80"},      {3, "WGS72"},      {4, "ANS"},
    {5, "Krasovsky"}, {6, "International"}, {7, "Clarke1880"}, {8, "Clarke1866"}, {9, "Airy"},
    {10, "Bessel"},   {11, "Everest"},      {0, nullptr},
};

// The first column is the code that read_ellipsoid_member and write_ellipsoid_members use, so a
// changed code must be changed there too.
const KssMember ellipsoid_table[] = {
    {0, "EllipsoidType", VTYPE_ENUM, ellipsoid_types},
    {1, "EquatorialRadius", VTYPE_FLOAT, nullptr},
    {2, "EccentricitySquared", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Equatorial radius in metres and the squared eccentricity, which follows from the flattening f as
// 2f - f*f. For International, f = 1/297 gives 0.00673401 - 0.00001134 = 0.00672267.
struct NamedEllipsoid {
    double radius;
    double eccentricity_squared;
};

// Types 2 to 11.
const NamedEllipsoid named[] = {
    {6378137.0, 0.00669438},           {6378135.0, 0.006694317778266723},
    {6378160.0, 0.006694541854587638}, {6378245.0, 0.006693421622965943},
    {6378388.0, 0.006722670022333321}, {6378249.1, 0.0068036270038947},
    {6378206.4, 0.006768658},          {6377563.4, 0.006670650454183745},
    {6377397.2, 0.006674434883459568}, {6377276.3, 0.006637884082163876},
};

// Members take effect in the order they are met. A named type fills in radius and eccentricity at
// once; values that come after it replace them, while a named type that comes after the values
// overwrites those.
void read_ellipsoid_member(void *record, KssMemberValue *v) {
    auto *e = static_cast<Ellipsoid *>(record);
    if (v->code == 0) {
        e->EllipsoidType = v->v.i;
        load_ellipsoid(v->v.i, e);
    } else if (v->code == 1) {
        e->EquatorialRadius = v->v.d;
    } else if (v->code == 2) {
        e->EccentricitySquared = v->v.d;
    }
}

void write_ellipsoid_members(const void *record) {
    const auto *e = static_cast<const Ellipsoid *>(record);
    ep_line(&e->EllipsoidType, 0, ellipsoid_table);
    ep_line(&e->EquatorialRadius, 1, ellipsoid_table);
    ep_line(&e->EccentricitySquared, 2, ellipsoid_table);
}

} // namespace

extern "C" {

// Types 0, 1 and anything outside 2 to 11 leave the record untouched and still return 0, so
// user-defined values survive. Type 2 takes named[0], radius 6378137.0, and type 11 takes
// named[9], radius 6377276.3.
int load_ellipsoid(int32_t type, Ellipsoid *ellipsoid) {
    if (type < 2 || type > 11)
        return 0;
    ellipsoid->EllipsoidType = type;
    ellipsoid->EquatorialRadius = named[type - 2].radius;
    ellipsoid->EccentricitySquared = named[type - 2].eccentricity_squared;
    return 0;
}

int ea_ellipsoid(Ellipsoid **ellipsoid) {
    *ellipsoid = alloc_record<Ellipsoid>();
    return 0;
}

int ee_ellipsoid(KssMember **table) {
    return copy_member_table(table, ellipsoid_table);
}

int ef_ellipsoid(Ellipsoid *ellipsoid) {
    safe_free(ellipsoid);
    return 0;
}

int eg_ellipsoid_noalloc(Ellipsoid *ellipsoid, const char *path) {
    return eg_general(ellipsoid, path, "Ellipsoid", ellipsoid_table, read_ellipsoid_member);
}

int eg_ellipsoid(Ellipsoid **ellipsoid, const char *path) {
    ea_ellipsoid(ellipsoid);
    return eg_ellipsoid_noalloc(*ellipsoid, path);
}

// Type 0 writes no block at all and counts as success. A null record skips that test and is passed
// on to ep_general.
int ep_ellipsoid_spec(Ellipsoid *ellipsoid, const char *path, const char *block) {
    if (ellipsoid != nullptr && ellipsoid->EllipsoidType == 0)
        return 0;
    return ep_general(ellipsoid, path, block, write_ellipsoid_members);
}

int ep_ellipsoid(Ellipsoid *ellipsoid, const char *path) {
    return ep_ellipsoid_spec(ellipsoid, path, "Ellipsoid");
}

int cp_ellipsoid_noalloc(Ellipsoid *destination, const Ellipsoid *source) {
    *destination = *source;
    return 0;
}

// Null copies to null. Otherwise the caller gets a new record to release with ef_ellipsoid.
int cp_ellipsoid(Ellipsoid **out, const Ellipsoid *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_ellipsoid(out);
    return cp_ellipsoid_noalloc(*out, source);
}

} // extern "C"
