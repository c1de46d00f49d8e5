#pragma once
// Coordinate spaces (block CoordinateSpace) and points in them (Dscoord), with their
// allocate, free, read, write, copy and default families.

#include <cstdint>

struct CellInfo;
struct KssMember;

extern "C" {

// Coordinate types of a space; "UTM" reads as EN and "LatLong" as LL.
enum CoordSysType : int32_t {
    CoordSys_None = 0,
    CoordSys_RAW = 1,
    CoordSys_EN = 2,
    CoordSys_LL = 3,
};

struct CoordSpace {
    char *datum;             // "RAW" for raw spaces
    char *projection;        // "RAW" for raw spaces
    int32_t coordinate_type; // CoordSysType
    char *units;             // "METERS", "natural" or a unit of the geodetic tables
    double rotation;         // radians
    double unit_factor;      // metres per unit of the space, recomputed whenever a space is read
};

// A position: EN holds easting and northing, LL longitude (x) and latitude (y) in radians,
// RAW metres. z is the height, or the library's null value when there is none.
struct Dscoord {
    double x;
    double y;
    double z;
};

int ea_coordspace(CoordSpace **space);
int ee_coordspace(KssMember **table);
int ef_coordspace(CoordSpace *space);
int ef_coordspace_contents(CoordSpace *space);
int eg_coordspace(CoordSpace **space, const char *path);
int eg_coordspace_noalloc(CoordSpace *space, const char *path);
// As eg_coordspace, and hands an older-form CellInfo (or null) to the caller, who owns it.
int eg_coordspace_special(CoordSpace **space, const char *path, CellInfo **cellinfo);
int eg_coordspace_noalloc_special(CoordSpace *space, const char *path, CellInfo **cellinfo);
int ep_coordspace(CoordSpace *space, const char *path);
int cp_coordspace(CoordSpace **out, const CoordSpace *source);
int cp_coordspace_noalloc(CoordSpace *destination, const CoordSpace *source);
int df_coordspace(CoordSpace **space);
int df_coordspace_noalloc(CoordSpace *space);

int ea_dscoord(Dscoord **point);
int ef_dscoord(Dscoord *point);
// Copy of the point member table used by the last point read or write.
int ee_dscoord(KssMember **table);
int eg_dscoord_spec(Dscoord **point, const char *path, const CoordSpace *space);
int eg_dscoord_spec_noalloc(Dscoord *point, const char *path, const CoordSpace *space);
int ep_dscoord_spec(Dscoord *point, const char *path, const char *keyword, const CoordSpace *space);
int cp_dscoord(Dscoord *destination, const Dscoord *source);
// 1 when x, y or z differ; a component that is not a number in either point counts as equal.
int dscoord_cmp(const Dscoord *a, const Dscoord *b);

// True when the datum is missing or "RAW" (any case) and the projection is missing or "RAW".
int is_raw_cspace(const CoordSpace *space);

// Metres per unit of a (datum, projection, units) triple, as a space's unit factor. The records
// know only the common foot units; the geodetic layer, which can ask the coordinate system,
// registers the full conversion when the library loads.
typedef double (*KssMeterFactorFn)(const char *datum, const char *projection, const char *units);
void KSS_register_meter_factor(KssMeterFactorFn factor);

} // extern "C"
